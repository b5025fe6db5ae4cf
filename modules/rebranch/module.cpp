// Entry point of the Rebranch extension module: loads NumPy's C API, then registers the one
// function. pybind11's module macro checks the interpreter version and turns start-up failures
// into ImportError.
#include "modules/rebranch/bindings.hpp"
#include "modules/common/interpreter_exit.hpp"
#include "modules/common/own_exceptions.hpp"

PYBIND11_MODULE(Rebranch, m)
{
    own_exceptions::translateInThisModule();
    if (!importNumpyCApi())
        throw py::import_error(
            "Rebranch: numpy.core.multiarray failed to import; ensure numpy is installed and "
            "importable before importing this module");
    m.doc() = "Rebranch refinement for fitted orvex trees.";
    interpreter_exit::watch();
    bindRebranchFunction(m);
}
