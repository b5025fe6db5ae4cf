// refine, the trees' own entry to refinement: the Rebranch function's checks and sweeps, on a
// thread count the caller chooses per call rather than the process-wide default.
#include "modules/orvextrees/arguments.hpp"
#include "modules/orvextrees/bindings.hpp"
#include "modules/rebranch/refine_function.hpp"

namespace orvex::bindings
{
namespace
{

const char* const kRefineDoc =
    "Refines the fitted tree in place by up to n_runs bottom-up sweeps and returns it, as the "
    "function Rebranch.Rebranch does with the same arguments and messages: X is (n_samples, "
    "n_features) float32, y the class labels (uint) or the float targets of fit, lambda_ the "
    "penalty of a routing that sends samples to more than one child, in units of the total "
    "sample weight. The sweeps run on n_threads threads, the calling one included (a positive "
    "integer, default 1); the refined tree is the same for every count.";

/// The tree comes in as its C++ object, so that its guard refuses a half-made or busy tree
/// before any other argument is converted, as for every other method.
template <typename TreePy>
py::object refineTree(TreePy& tree, const py::array& X, const py::array& y,
                      const py::object& sample_weight, std::uint64_t n_runs, double lambda_,
                      const py::object& n_threads)
{
    const std::uint64_t threads = threadCountArg(n_threads, "refine");
    py::object self = py::cast(tree, py::return_value_policy::reference);
    rebranch_call::refineTree(self, X, y, sample_weight, n_runs, lambda_, threads);
    return self;
}

template <typename TreeClass>
void bindRefine(TreeClass& cls)
{
    cls.def("refine", &refineTree<typename TreeClass::type>, py::arg("X"), py::arg("y"),
            py::arg("sample_weight") = py::none(), py::kw_only(), py::arg("n_runs") = 10,
            py::arg("lambda_") = 0.0, py::arg("n_threads") = 1, kRefineDoc);
}

} // namespace

void bindRefinement(ClassificationClass& classification, RegressionClass& regression)
{
    bindRefine(classification);
    bindRefine(regression);
}

} // namespace orvex::bindings
