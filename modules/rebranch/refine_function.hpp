// One refinement of a native tree from Python arguments, shared by the Rebranch function and the
// trees' own refine method so that both check and convert their arguments alike. Body in
// refine_function.cpp.
#pragma once

#include "modules/common/pybind11.hpp"

#include <cstdint>

namespace rebranch_call
{

/// Checks and converts the arguments with the interpreter lock held, then runs up to n_runs
/// sweeps on `tree` (a ClassificationOrvexTree or a RegressionOrvexTree) with the lock released,
/// on n_threads threads (at least 1) counting the calling one.
void refineTree(const py::object& tree, const py::array& X, const py::array& y,
                const py::object& sample_weight, std::uint64_t n_runs, double lambda_,
                std::uint64_t n_threads);

} // namespace rebranch_call
