// Construction and fitting of ClassificationOrvexTree and RegressionOrvexTree: the settings a
// user chooses, their checks, and fit, which grows a new model and swaps it in when growth succeeds.
#include "core/discretize/class_labels.hpp"
#include "modules/common/criterion_names.hpp"
#include "modules/common/released_work.hpp"
#include "modules/orvextrees/arguments.hpp"
#include "modules/orvextrees/bindings.hpp"
#include "core/tree/node_statistics.hpp"
#include "core/tree/tree_growth.hpp"
#include "core/tree/tree_walk.hpp"

#include <cstdint>
#include <utility>

using criteria::Criterion;
using criteria::CriterionKind;
using discretize::checkClassLabels;
using orvex::ClassificationOrvexTreeModel;
using orvex::OrvexTreeModel;
using orvex::RegressionOrvexTreeModel;

namespace orvex::bindings
{
namespace
{

using criterion_names::chooseCriterion;

const char* const kConstructorDoc = R"doc(
criterion : str
    Split criterion of the tree and of its routing discretizers; see the class summary.
max_depth : int or None, default None
    Most levels of splits, so no leaf lies deeper (the root is level 0); None for no limit.
min_samples_split : int, default 2
    Fewest training samples a node needs to be split.
min_samples_leaf : int, default 1
    Fewest training samples of a regular bin of a routing, hence of a child (a child may also
    receive the samples whose routing feature is missing).
max_branches : int or None, default None
    Most children of a node: the maxLeafNodes of every routing discretizer; None for no limit.
min_routing_gain : float, default 1e-7
    Least gain for a node's routing discretizer to cut one of its bins (its minGainSplit): a
    limit on each node's binning of its feature, not on the tree, whose splits
    min_impurity_decrease limits.
max_routing_depth : int or None, default None
    Depth limit of the binning tree of every node's routing discretizer (its maxDepth), not of
    the tree, which max_depth limits; None for none.
min_impurity_decrease : float, default 0.0
    A node is split only when the weighted impurity decrease of its best routing, divided by the
    total training weight, is at least this.)doc";

const char* const kLeafLimitDoc = R"doc(
max_leaf_nodes : int or None, default None
    Most leaves of the tree, at least 2. With a limit the tree grows best-first: the node whose
    routing lowers the weighted impurity most is split next, and a routing with more children
    than the leaves left is searched again with at most that many. None grows breadth-first
    without a limit.)doc";

/// The settings shared by both kinds, checked and stored in the model and the tree settings.
void configureTree(OrvexTreeModel& model, OrvexTreeSettings& settings, Criterion criterion,
                   const py::object& max_depth, const py::object& min_samples_split,
                   const py::object& min_samples_leaf, const py::object& max_branches,
                   double min_gain_split, const py::object& max_bin_depth,
                   double min_impurity_decrease, const py::object& max_leaf_nodes)
{
    model.splitCriterion = criterion;
    settings.maxDepth = countArg(max_depth, "max_depth", 1, true);
    settings.minSamplesSplit = countArg(min_samples_split, "min_samples_split", 2, false);
    model.discretizerParams.minLeafSize = countArg(min_samples_leaf, "min_samples_leaf", 1, false);
    model.discretizerParams.maxLeafNodes = countArg(max_branches, "max_branches", 2, true);
    model.discretizerParams.minGainSplit = nonNegativeArg(min_gain_split, "min_routing_gain");
    model.discretizerParams.maxDepth = countArg(max_bin_depth, "max_routing_depth", 1, true);
    settings.minImpurityDecrease = nonNegativeArg(min_impurity_decrease, "min_impurity_decrease");
    settings.maxLeafNodes = countArg(max_leaf_nodes, "max_leaf_nodes", 2, true);
}

/// An empty model with the settings of the current one.
template <typename Model>
Model freshModel(const Model& current)
{
    // Only the criterion and the discretizer parameters are carried over. Nodes, statistics and
    // the class count start from their defaults, so nothing of an earlier fit can show in the new
    // tree; a new setting kept in the model must be copied here or a fit would lose it.
    Model model;
    model.splitCriterion = current.splitCriterion;
    model.discretizerParams = current.discretizerParams;
    return model;
}

/// X, the weights and their checks common to both kinds. X.matrix lies over the caller's array
/// unless fit had to convert it; `privateX` says that it did, into an array that nothing but
/// the call can reach.
struct FitInputs
{
    FeatureMatrix X;
    arma::Row<float> weights;
    bool privateX = false;
};

/// Whether the converted array is a new one of its own memory, held by the call alone: no other
/// thread can then change or free what it holds.
bool isPrivateConversion(const py::object& X, const FeatureMatrix& converted)
{
    return converted.array.ptr() != X.ptr() && converted.array.owndata() &&
           converted.array.ref_count() == 1;
}

/// The per-node feature draw of fit's max_features and feature_seed.
NodeFeatureDraw featureDrawArg(const py::object& max_features, const py::object& feature_seed)
{
    return NodeFeatureDraw{countArg(max_features, "max_features", 1, true),
                           countArg(feature_seed, "feature_seed", 0, false)};
}

FitInputs fitInputs(const py::object& X, const py::object& sample_weight,
                    const std::string& operation = "fit")
{
    FitInputs inputs{featureMatrixArg(X, operation), {}};
    inputs.privateX = isPrivateConversion(X, inputs.X);
    if (inputs.X.matrix.n_cols == 0 || inputs.X.matrix.n_rows == 0)
        throw std::invalid_argument(operation +
                                    ": X needs at least one sample and one feature (got " +
                                    std::to_string(inputs.X.matrix.n_cols) + " x " +
                                    std::to_string(inputs.X.matrix.n_rows) + ")");
    inputs.weights = sampleWeightsArg(sample_weight, inputs.X.matrix.n_cols, operation);
    if (!(arma::accu(arma::conv_to<arma::Row<double>>::from(inputs.weights)) > 0))
        throw std::invalid_argument(operation + ": the total sample weight must be positive");
    return inputs;
}

/// What fit reads before its labels or targets, in the order it checks them: the thread
/// count, the per-node feature draw, whether to grow without the interpreter lock, then X and
/// the weights.
struct FitCall
{
    std::uint64_t numThreads;
    NodeFeatureDraw featureDraw;
    bool releaseLock;
    FitInputs inputs;
};

FitCall fitCallArgs(const py::object& X, const py::object& sample_weight,
                    const py::object& n_threads, const py::object& max_features,
                    const py::object& feature_seed, bool release_gil)
{
    // A braced list runs its parts in order, so the checks keep theirs.
    return FitCall{threadCountArg(n_threads, "fit"), featureDrawArg(max_features, feature_seed),
                   release_gil, fitInputs(X, sample_weight)};
}

/// Grows a new model of the tree's settings and, once growth has succeeded, puts it in place of
/// the old one (same object, so a borrowed model pointer stays valid). Growth reads X in place
/// under the interpreter lock, or, asked to release it, runs without the lock on a copy of X
/// unless fit converted it into an array of its own: another thread could change the caller's
/// array meanwhile, and growth relies on every value reading the same each time. The swap, under
/// the lock, is safe because the tree refuses every other use until growth has ended.
template <typename TreePy, typename Target, typename Responses, typename Prepare>
void fitTree(TreePy& tree, const FitCall& call, const Responses& responses, Prepare prepare)
{
    const FitInputs& inputs = call.inputs;
    auto model = freshModel(*tree.model);
    prepare(model);
    OrvexTreeSettings settings = tree.settings;
    settings.featureDraw = call.featureDraw;
    const arma::Mat<float>& given = inputs.X.matrix;
    Target target(model, responses, inputs.weights);
    if (call.releaseLock)
    {
        const arma::Mat<float> X =
            inputs.privateX ? arma::Mat<float>(const_cast<float*>(given.memptr()), given.n_rows,
                                               given.n_cols, false, true)
                            : given;
        released_work::runWithoutLock(tree, "fit", [&] {
            growTree(model, target, X, inputs.weights, settings, call.numThreads);
        });
    }
    else
    {
        const pending_signals::EndOnSignal endOnSignal; // Ctrl-C ends growth; the old model stays
        growTree(model, target, given, inputs.weights, settings, call.numThreads);
    }
    model.fitted = true;
    *tree.model = std::move(model);
    tree.settings.numFeatures = given.n_rows;
}

/// Recomputes every node's statistics from the samples that reach it; the routings stay. The
/// new statistics are built on a copy and swapped in, so a failure leaves the tree as it was.
template <typename TreePy, typename Target, typename Responses>
void restateTree(TreePy& tree, const FitInputs& inputs, const Responses& responses)
{
    const std::string operation = "restate_statistics";
    checkPredictable(*tree.model, operation);
    const std::uint64_t expected = tree.settings.numFeatures;
    if (expected != 0 && inputs.X.matrix.n_rows != expected)
        throw std::invalid_argument(operation + ": X has " +
                                    std::to_string(inputs.X.matrix.n_rows) +
                                    " features but the tree was fitted on " +
                                    std::to_string(expected));
    auto model = *tree.model;
    clearNodeStatistics(model);
    Target target(model, responses, inputs.weights);
    restateStatistics(model, target, inputs.X.matrix, inputs.weights, operation);
    *tree.model = std::move(model);
}

/// Binds fit(X, y, sample_weight=None, *, n_threads=1, max_features=None, feature_seed=0,
/// release_gil=False) of a tree class; `responses` says what y holds.
template <typename Class, typename Fit>
void defineFit(Class& cls, Fit fit, const char* responses)
{
    const std::string doc =
        std::string("Grows the tree on X (n_samples, n_features; NaN and infinite values are "
                    "missing) and ") +
        responses +
        ", with optional non-negative sample weights; samples of weight 0 are left out. Returns "
        "the tree. A failed fit keeps the previous model. n_threads (keyword only, a positive "
        "integer, default 1) is the number of threads that search the features of a node; the "
        "tree is the same for every value. max_features (keyword only, None or a positive "
        "integer, default None) draws that many candidate features at random for every node, "
        "and the node routes on the best of them (on the best of the others when none splits "
        "it); None searches every feature. feature_seed (keyword only, a non-negative integer, "
        "default 0) fixes the draws: a node's draw follows from the seed and its id alone. "
        "release_gil (keyword only, default False) grows the tree without the interpreter lock, "
        "so that other Python threads run meanwhile, on a copy of X unless fit converted X "
        "anyway; the tree refuses every other use until then. Otherwise growth reads X in place "
        "and holds the lock.";
    cls.def("fit", fit, py::arg("X"), py::arg("y"), py::arg("sample_weight") = py::none(),
            py::kw_only(), py::arg("n_threads") = 1, py::arg("max_features") = py::none(),
            py::arg("feature_seed") = 0, py::arg("release_gil") = false, doc.c_str());
}

const char* const kRestateDoc =
    "Recomputes the statistics of every node from the samples of X and y (with optional "
    "non-negative sample weights; samples of weight 0 are left out) that reach it, as fit "
    "would have recorded them; the routings stay. Returns the tree.";

void bindClassificationFitting(ClassificationClass& cls)
{
    cls.def(py::init([](const std::string& criterion, const py::object& max_depth,
                        const py::object& min_samples_split, const py::object& min_samples_leaf,
                        const py::object& max_branches, double min_gain_split,
                        const py::object& max_bin_depth, double min_impurity_decrease,
                        const py::object& n_classes, const py::object& max_leaf_nodes) {
                auto tree = std::make_unique<ClassificationOrvexTreePy>();
                const Criterion choice = chooseCriterion(criterion, CriterionKind::Classification,
                                                         "'gini', 'entropy', or 'log_loss'");
                configureTree(*tree->model, tree->settings, choice, max_depth, min_samples_split,
                              min_samples_leaf, max_branches, min_gain_split, max_bin_depth,
                              min_impurity_decrease, max_leaf_nodes);
                tree->requestedClasses = countArg(n_classes, "n_classes", 1, true);
                return tree;
            }),
            py::arg("criterion") = "gini", py::arg("max_depth") = py::none(),
            py::arg("min_samples_split") = 2, py::arg("min_samples_leaf") = 1,
            py::arg("max_branches") = py::none(), py::arg("min_routing_gain") = 1e-7,
            py::arg("max_routing_depth") = py::none(), py::arg("min_impurity_decrease") = 0.0,
            py::arg("n_classes") = py::none(), py::arg("max_leaf_nodes") = py::none(),
            (std::string("An unfitted classification tree.\n\ncriterion : 'gini' (default), "
                         "'entropy' or 'log_loss' (the same as 'entropy').") +
             kConstructorDoc +
             "\nn_classes : int or None, default None\n    Number of classes; labels must be "
             "below it. None takes the largest label of fit plus one." +
             kLeafLimitDoc)
                .c_str());

    defineFit(
        cls,
        [](py::object self, const py::object& X, const py::object& y,
           const py::object& sample_weight, const py::object& n_threads,
           const py::object& max_features, const py::object& feature_seed, bool release_gil) {
            auto& tree = self.cast<ClassificationOrvexTreePy&>();
            const FitCall call = fitCallArgs(X, sample_weight, n_threads, max_features,
                                             feature_seed, release_gil);
            const arma::Row<arma::uword> labels = labelsArg(y, call.inputs.X.matrix.n_cols, "fit");
            const std::uint64_t numClasses =
                tree.requestedClasses != 0 ? tree.requestedClasses : labels.max() + 1;
            checkClassLabels(labels, numClasses, "fit");
            fitTree<ClassificationOrvexTreePy, ClassificationTarget>(
                tree, call, labels,
                [numClasses](ClassificationOrvexTreeModel& m) { m.numClasses = numClasses; });
            return self;
        },
        "class labels y (0 .. n_classes - 1)");
    cls.def(
        "restate_statistics",
        [](py::object self, const py::object& X, const py::object& y,
           const py::object& sample_weight) {
            auto& tree = self.cast<ClassificationOrvexTreePy&>();
            const FitInputs inputs = fitInputs(X, sample_weight, "restate_statistics");
            const arma::Row<arma::uword> labels =
                labelsArg(y, inputs.X.matrix.n_cols, "restate_statistics");
            checkClassLabels(labels, tree.model->numClasses, "restate_statistics");
            restateTree<ClassificationOrvexTreePy, ClassificationTarget>(tree, inputs, labels);
            return self;
        },
        py::arg("X"), py::arg("y"), py::arg("sample_weight") = py::none(), kRestateDoc);
}

void bindRegressionFitting(RegressionClass& cls)
{
    cls.def(py::init([](const std::string& criterion, const py::object& max_depth,
                        const py::object& min_samples_split, const py::object& min_samples_leaf,
                        const py::object& max_branches, double min_gain_split,
                        const py::object& max_bin_depth, double min_impurity_decrease,
                        const py::object& max_leaf_nodes) {
                auto tree = std::make_unique<RegressionOrvexTreePy>();
                const Criterion choice =
                    chooseCriterion(criterion, CriterionKind::Regression,
                                    "'squared_error', 'mse', 'absolute_error', or 'mae'");
                configureTree(*tree->model, tree->settings, choice, max_depth, min_samples_split,
                              min_samples_leaf, max_branches, min_gain_split, max_bin_depth,
                              min_impurity_decrease, max_leaf_nodes);
                return tree;
            }),
            py::arg("criterion") = "squared_error", py::arg("max_depth") = py::none(),
            py::arg("min_samples_split") = 2, py::arg("min_samples_leaf") = 1,
            py::arg("max_branches") = py::none(), py::arg("min_routing_gain") = 1e-7,
            py::arg("max_routing_depth") = py::none(), py::arg("min_impurity_decrease") = 0.0,
            py::arg("max_leaf_nodes") = py::none(),
            (std::string("An unfitted regression tree.\n\ncriterion : 'squared_error' "
                         "(default; also 'mse') or 'absolute_error' (also 'mae').") +
             kConstructorDoc + kLeafLimitDoc)
                .c_str());

    defineFit(
        cls,
        [](py::object self, const py::object& X, const py::object& y,
           const py::object& sample_weight, const py::object& n_threads,
           const py::object& max_features, const py::object& feature_seed, bool release_gil) {
            auto& tree = self.cast<RegressionOrvexTreePy&>();
            const FitCall call = fitCallArgs(X, sample_weight, n_threads, max_features,
                                             feature_seed, release_gil);
            const arma::Row<float> targets = targetsArg(y, call.inputs.X.matrix.n_cols, "fit");
            fitTree<RegressionOrvexTreePy, RegressionTarget>(tree, call, targets,
                                                             [](RegressionOrvexTreeModel&) {});
            return self;
        },
        "finite targets y");
    cls.def(
        "restate_statistics",
        [](py::object self, const py::object& X, const py::object& y,
           const py::object& sample_weight) {
            auto& tree = self.cast<RegressionOrvexTreePy&>();
            const FitInputs inputs = fitInputs(X, sample_weight, "restate_statistics");
            const arma::Row<float> targets =
                targetsArg(y, inputs.X.matrix.n_cols, "restate_statistics");
            restateTree<RegressionOrvexTreePy, RegressionTarget>(tree, inputs, targets);
            return self;
        },
        py::arg("X"), py::arg("y"), py::arg("sample_weight") = py::none(), kRestateDoc);
}

} // namespace

// Each class gets its constructor here, together with fit; the other binding functions add to the
// same two class objects.
void bindFitting(ClassificationClass& classification, RegressionClass& regression)
{
    bindClassificationFitting(classification);
    bindRegressionFitting(regression);
}

} // namespace orvex::bindings
