// The one place where bindings include pybind11, so every binding file sees the same casters.
// The core never includes it.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

namespace py = pybind11;
