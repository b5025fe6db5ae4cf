// The function Rebranch: its fixed signature and docstring over the shared refinement call, on
// the thread count of the environment or the machine. See bindings.hpp.
#include "modules/rebranch/bindings.hpp"
#include "modules/rebranch/refine_function.hpp"
#include "refine/candidate_threads.hpp"

namespace
{

const char* const kRebranchDoc =
    "Refine a fitted ClassificationOrvexTree or RegressionOrvexTree in place. X is (n_samples, "
    "n_features) float32; y is 1-D class labels (uint) or float targets matching the tree type. "
    "Runs up to n_runs bottom-up sweeps; lambda_ penalizes non-constant routing splits by "
    "lambda_ * totalSampleWeight in weighted reward units.";

void rebranchFunction(const py::object& tree, const py::array& X, const py::array& y,
                      const py::object& sample_weight, std::uint64_t n_runs, double lambda_)
{
    // Read at every call, so that the variable can be changed between two refinements.
    rebranch_call::refineTree(tree, X, y, sample_weight, n_runs, lambda_,
                              rebranch::candidateThreadCount());
}

} // namespace

void bindRebranchFunction(py::module_& m)
{
    m.def("Rebranch", &rebranchFunction, kRebranchDoc, py::arg("tree"), py::arg("X"),
          py::arg("y"), py::arg("sample_weight") = py::none(), py::arg("n_runs") = 10,
          py::arg("lambda_") = 0.0);
}
