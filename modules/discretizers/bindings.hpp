// Registration functions of the Discretizers classes, one per source file, called in turn by the
// module entry point.
#pragma once

#include "modules/common/pybind11.hpp"

void bindUnivariateClassificationDiscretizer(py::module_& m);
void bindUnivariateRegressionDiscretizer(py::module_& m);
void bindCategoricalClassificationDiscretizer(py::module_& m);
void bindCategoricalRegressionDiscretizer(py::module_& m);
