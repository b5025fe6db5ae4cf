// Prediction with ClassificationOrvexTree and RegressionOrvexTree: every sample walks from the
// root to a leaf through the routings, and the leaf's statistics give the answer.
#include "modules/common/array_conversion.hpp"
#include "modules/orvextrees/arguments.hpp"
#include "modules/orvextrees/bindings.hpp"
#include "core/tree/tree_walk.hpp"

using orvex::OrvexNode;
using orvex::OrvexTreeModel;

namespace orvex::bindings
{
namespace
{

/// A hand-built tree does not know the width of its X; it needs a column for every feature that
/// one of its routings reads.
void requireRoutedFeatures(const OrvexTreeModel& model, arma::uword width,
                           const std::string& operation)
{
    for (const OrvexNode& node : model.nodes)
        for (const std::uint64_t feature : node.routingFeatures)
            if (!node.isLeaf && feature >= width)
                throw std::invalid_argument(operation + ": X has " + std::to_string(width) +
                                            " features but the tree routes on feature " +
                                            std::to_string(feature) + ", so it needs at least " +
                                            std::to_string(feature + 1));
}

/// The leaf of every sample of X, after the checks that keep the walk safe.
template <typename TreePy>
std::vector<std::uint64_t> leavesArg(const TreePy& tree, const py::object& X,
                                     const std::string& operation)
{
    checkPredictable(*tree.model, operation);
    const FeatureMatrix converted = featureMatrixArg(X, operation);
    const arma::Mat<float>& features = converted.matrix;
    const std::uint64_t expected = tree.settings.numFeatures;
    if (expected != 0 && features.n_rows != expected)
        throw std::invalid_argument(operation + ": X has " + std::to_string(features.n_rows) +
                                    " features but the tree was fitted on " +
                                    std::to_string(expected));
    requireRoutedFeatures(*tree.model, features.n_rows, operation);
    return leavesOf(*tree.model, features, operation);
}

const char* const kApplyDoc =
    "Id of the leaf that each sample of X reaches (an index into nodes), as a uint64 array.";

} // namespace

// Each lambda takes the tree as self and gets its leaves from leavesArg, so all five methods apply
// the same checks; the string passed along puts the Python method's name in the error messages.
void bindPrediction(ClassificationClass& classification, RegressionClass& regression)
{
    classification.def(
        "predict",
        [](const ClassificationOrvexTreePy& tree, const py::object& X) {
            const std::vector<std::uint64_t> leaves = leavesArg(tree, X, "predict");
            std::vector<std::int64_t> classes;
            // Classes are appended in leaf order, so entry i answers sample i. A leaf id outside
            // nodeClassWeights makes at() throw, which Python sees as IndexError.
            for (const std::uint64_t leaf : leaves)
                classes.push_back(static_cast<std::int64_t>(
                    predictedClass(tree.model->nodeClassWeights.at(leaf))));
            return arrayconv::toNumpy<std::int64_t>(classes);
        },
        py::arg("X"),
        "Class of each sample of X: the first class of largest weight at its leaf (int64).");
    classification.def(
        "predict_proba",
        [](const ClassificationOrvexTreePy& tree, const py::object& X) {
            const std::vector<std::uint64_t> leaves = leavesArg(tree, X, "predict_proba");
            const auto numClasses = static_cast<py::ssize_t>(tree.model->numClasses);
            // The new array's contents are uninitialized; the loops below must write every cell.
            py::array_t<double> out({static_cast<py::ssize_t>(leaves.size()), numClasses});
            // Element access through this view has no bounds check, so the loop limits must match
            // the shape given above.
            auto rows = out.mutable_unchecked<2>();
            for (size_t i = 0; i < leaves.size(); ++i)
            {
                // Leaf weights {3, 1} give the row 0.75, 0.25; two zero weights give 0.5, 0.5.
                const std::vector<double> p =
                    classProbabilities(tree.model->nodeClassWeights.at(leaves[i]));
                for (py::ssize_t k = 0; k < numClasses; ++k)
                    rows(static_cast<py::ssize_t>(i), k) = p.at(static_cast<size_t>(k));
            }
            return out;
        },
        py::arg("X"),
        "Class probabilities of each sample of X, shape (n_samples, n_classes): its leaf's class "
        "weights divided by their sum (uniform for a leaf of zero weight).");
    classification.def(
        "apply",
        [](const ClassificationOrvexTreePy& tree, const py::object& X) {
            return arrayconv::toNumpy<std::uint64_t>(leavesArg(tree, X, "apply"));
        },
        py::arg("X"), kApplyDoc);

    regression.def(
        "predict",
        [](const RegressionOrvexTreePy& tree, const py::object& X) {
            std::vector<double> values;
            // The returned vector lives until the loop ends. Mean or median is not chosen here:
            // the value stored for the leaf is used as it stands.
            for (const std::uint64_t leaf : leavesArg(tree, X, "predict"))
                values.push_back(tree.model->nodeValues.at(leaf));
            return arrayconv::toNumpy<double>(values);
        },
        py::arg("X"),
        "Value of each sample of X: its leaf's weighted mean (squared error) or weighted median "
        "(absolute error), as float64.");
    regression.def(
        "apply",
        [](const RegressionOrvexTreePy& tree, const py::object& X) {
            return arrayconv::toNumpy<std::uint64_t>(leavesArg(tree, X, "apply"));
        },
        py::arg("X"), kApplyDoc);
}

} // namespace orvex::bindings
