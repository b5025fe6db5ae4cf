// Loading of NumPy's C API at import; kept apart so that NumPy's own headers meet no other
// binding code. See bindings.hpp.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#define NPY_NO_DEPRECATED_API NPY_1_25_API_VERSION
#define NPY_TARGET_VERSION NPY_1_25_API_VERSION
#include <numpy/arrayobject.h>

#include "modules/rebranch/bindings.hpp"

bool importNumpyCApi()
{
    // NumPy's import routine tries both module layouts and checks the ABI version, the feature
    // version (the 1.25 level chosen above) and the byte order.
    if (_import_array() < 0)
    {
        PyErr_Clear();
        return false;
    }
    return true;
}
