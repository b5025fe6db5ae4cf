// best_depth_two_tree: the exact depth-two classification search (core/tree/depth_two_search.hpp)
// as a module function, returning the splits for the caller to install in a tree.
#include "core/discretize/class_labels.hpp"
#include "core/tree/depth_two_search.hpp"
#include "modules/common/pending_signals.hpp"
#include "modules/orvextrees/arguments.hpp"
#include "modules/orvextrees/bindings.hpp"

using discretize::checkClassLabels;

namespace orvex::bindings
{
namespace
{

/// None for a leaf, else (feature, threshold, left, right) with the children in the same form.
py::object splitTuple(const std::optional<BinarySplit>& split, py::object left, py::object right)
{
    // The children are built by the caller before this test, so for an absent split whatever was
    // passed as left and right is simply dropped.
    if (!split)
        return py::none();
    return py::make_tuple(split->feature, split->threshold, std::move(left), std::move(right));
}

// Converts and checks the arguments, runs the search and nests its splits into tuples. X comes
// first because its sample count is what y and sample_weight are checked against.
py::object bestDepthTwo(const py::object& X, const py::object& y, const py::object& sample_weight,
                        const py::object& n_classes, const py::object& min_samples_leaf,
                        const py::object& min_samples_split, double split_cost)
{
    const std::string operation = "best_depth_two_tree";
    // Must stay in scope until the search has returned: the matrix lies over the memory of the
    // array stored beside it.
    const FeatureMatrix features = featureMatrixArg(X, operation);
    // Samples are the columns, as the matrix is features x samples: an X of shape (100, 4) gives 4
    // rows and 100 columns, so nSamples is 100.
    const size_t nSamples = features.matrix.n_cols;
    const arma::Row<arma::uword> labels = labelsArg(y, nSamples, operation);
    const arma::Row<float> weights = sampleWeightsArg(sample_weight, nSamples, operation);
    const std::uint64_t numClasses = countArg(n_classes, "n_classes", 1, false);
    checkClassLabels(labels, numClasses, operation.c_str());
    // Filled by position, so the order of the values must follow the fields of the problem. A
    // split needs a sample on each side, hence the minimum of 2 for min_samples_split against 1
    // for min_samples_leaf.
    const DepthTwoProblem problem{features.matrix, labels, weights, numClasses,
                                  countArg(min_samples_leaf, "min_samples_leaf", 1, false),
                                  countArg(min_samples_split, "min_samples_split", 2, false),
                                  nonNegativeArg(split_cost, "split_cost")};
    // Kept as a named local so that it is alive during the whole search below.
    const pending_signals::EndOnSignal endOnSignal;
    const DepthTwoTree tree = bestDepthTwoTree(problem);
    // Grandchildren are passed as None because the depth ends at two. A root on feature 3 at 0.5
    // whose left child splits feature 1 at 2.0 and whose right child is a leaf gives (3, 0.5, (1,
    // 2.0, None, None), None). Without a root split the result is None, whatever the children
    // hold.
    return splitTuple(tree.root, splitTuple(tree.left, py::none(), py::none()),
                      splitTuple(tree.right, py::none(), py::none()));
}

const char* const kDepthTwoDoc =
    "The classification tree of depth at most two with the largest weight of correctly "
    "classified samples, less split_cost per split, over every threshold of every feature of X "
    "(n_samples, n_features; NaN and infinite values are missing and go right). Every leaf "
    "predicts its heaviest class and keeps at least min_samples_leaf samples of positive weight, "
    "a split node holds at least min_samples_split; "
    "a split is made only when it gains more than split_cost, and among equal trees the lowest "
    "feature, then the lowest threshold, wins. Returns None for a single leaf, else (feature, "
    "threshold, left, right): values <= threshold go left, and left and right are None (a leaf) "
    "or a split in the same form with leaves below.";

} // namespace

void bindSearch(py::module_& module)
{
    // n_classes is keyword-only without a default, so it must be given and is not derived from y.
    // With the default split_cost of 0.0 a split still has to gain more than nothing.
    module.def("best_depth_two_tree", &bestDepthTwo, py::arg("X"), py::arg("y"),
               py::arg("sample_weight") = py::none(), py::kw_only(), py::arg("n_classes"),
               py::arg("min_samples_leaf") = 1, py::arg("min_samples_split") = 2,
               py::arg("split_cost") = 0.0, kDepthTwoDoc);
}

} // namespace orvex::bindings
