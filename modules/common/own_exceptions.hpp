// C++ exceptions into Python exceptions by the module that threw them. pybind11 keeps its default
// translator in the state all modules of one build share, so the module imported first translates
// the exceptions of every module. Where each module links its own copy of the C++ runtime (the
// wheels, with libc++ linked in statically), a standard exception class thrown by one module has
// another type_info than the same class in the module that translates: none of that translator's
// handlers would match, and a ValueError would reach Python as "Caught an unknown exception!".
#pragma once

#include "modules/common/pybind11.hpp"

#include <exception>

namespace own_exceptions
{

/// pybind11's default translation, run by this module's copy of it for the exceptions whose
/// classes this module knows; any other exception goes on to the shared translators.
inline void translate(std::exception_ptr thrown)
{
    try
    {
        std::rethrow_exception(thrown);
    }
    catch (const std::exception&)
    {
        py::detail::translate_exception(std::current_exception());
    }
}

/// Registers translate as the module's own translator, tried before the shared ones; called
/// first thing when the module is imported.
inline void translateInThisModule()
{
    py::register_local_exception_translator(&translate);
}

} // namespace own_exceptions
