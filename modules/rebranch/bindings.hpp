// Registration and start-up pieces of the Rebranch module, one per source file, used by the
// module entry point in module.cpp.
#pragma once

#include "modules/common/pybind11.hpp"

/// Loads NumPy's C API (numpy._core, or numpy.core for NumPy 1) and checks its ABI, feature
/// version and byte order. On failure the Python error is cleared and false returned.
bool importNumpyCApi();

/// Registers the function Rebranch with its argument names, defaults and docstring.
void bindRebranchFunction(py::module_& m);
