// Hand-built trees: build gives a tree any shape and leaf statistics, set_univariate_routing and
// set_categorical_routing give its inner nodes routings from chosen rules, and override_routing
// writes raw routing members, broken ones included, so that error paths can be exercised; swap
// puts a tree rebuilt aside in the place of another.
#include "modules/orvextrees/arguments.hpp"
#include "modules/orvextrees/bindings.hpp"
#include "core/tree/routing_builders.hpp"
#include "core/tree/tree_walk.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <type_traits>
#include <utility>

using discretize::InnerDiscretizerBase;
using orvex::OrvexNode;
using orvex::OrvexTreeModel;

namespace orvex::bindings
{
namespace
{

/// Lists of child ids per node, forming a tree under root.
std::vector<std::vector<std::uint64_t>> childrenArg(const py::object& children, std::uint64_t root)
{
    // The lambda reads one entry at a time and gets that entry's own name, so a message can point
    // at the child list that is wrong rather than at the whole argument.
    auto lists = perEntryArg<std::vector<std::uint64_t>>(
        children, "children", [](const py::object& entry, const std::string& name) {
            return indexListArg(entry, name.c_str());
        });
    // Both build functions call this function first, so a shape rejected here leaves the current
    // tree as it was. The root is needed because the lists must form a tree under that node, which
    // need not be node 0.
    checkTreeShape(lists, root, "build");
    return lists;
}

// Keeps every per-node argument parallel to the child lists, since node i is described by entry i
// of each. With three child lists and two values, build stops with "values has 2 entries but
// children has 3".
void checkPerNodeLength(size_t length, size_t numNodes, const char* name)
{
    if (length != numNodes)
        throw std::invalid_argument("build: " + std::string(name) + " has " +
                                    std::to_string(length) + " entries but children has " +
                                    std::to_string(numNodes));
}

/// Resets the model to the given shape: nodes without routing, a leaf wherever a node has no
/// children; the criterion and discretizer parameters stay.
template <typename TreePy>
void resetShape(TreePy& tree, std::vector<std::vector<std::uint64_t>> children,
                std::uint64_t root)
{
    // The members written below belong to the base model, so one template serves both kinds; the
    // per-node statistics are set by the caller afterwards.
    OrvexTreeModel& model = *tree.model;
    // Every node is replaced by a default one, so no routing or discretizer of the previous tree
    // survives, even when the node count stays the same.
    model.nodes.assign(children.size(), OrvexNode{});
    // Leaf flags and partition counts are derived from the lists, so they cannot disagree with
    // them: children {{1, 2}, {}, {}} gives node 0 two partitions and makes nodes 1 and 2 leaves.
    for (size_t i = 0; i < children.size(); ++i)
    {
        model.nodes[i].isLeaf = children[i].empty();
        model.nodes[i].numPartitions = children[i].size();
    }
    // Must follow the loop, which still reads the lists that are moved away here.
    model.children = std::move(children);
    model.root = root;
    model.fitted = true;
    // Zero stands for an unknown feature count: restate_statistics compares the columns of X with
    // this number only when it is not zero, so a hand-built tree accepts any width there.
    tree.settings.numFeatures = 0;
}

/// The node to route: it must exist and have children.
OrvexNode& routedNode(OrvexTreeModel& model, std::uint64_t node, const std::string& operation)
{
    // Both vectors are tested because the node is used as an index into each, here and in the
    // setters. pybind11 raises out_of_range as IndexError and the invalid_argument below as
    // ValueError.
    if (node >= model.nodes.size() || node >= model.children.size())
        throw std::out_of_range(operation + ": node " + std::to_string(node) +
                                " is not below the node count " +
                                std::to_string(model.nodes.size()));
    if (model.children[node].empty())
        throw std::invalid_argument(operation + ": node " + std::to_string(node) +
                                    " has no children to route to");
    // The reference points into model.nodes, so it holds only while that vector is neither resized
    // nor reassigned; the setters change just the one node through it.
    return model.nodes[node];
}

/// The bin map of a routing with numRegular regular bins: by default regular bin b goes to
/// child b and every other bin to child 0, which needs one named regular bin per child.
std::vector<std::uint64_t> binMapArg(const py::object& bin_to_partition, size_t numRegular,
                                     size_t numBins, size_t numChildren,
                                     const std::string& operation)
{
    // Two cuts give three regular bins and four bins in all; with three children the default map
    // is {0, 1, 2, 0}, the final 0 being the missing bin.
    if (bin_to_partition.is_none())
    {
        // With fewer regular bins than children some child would get no bin of its own, and with
        // more the map would name children that do not exist, so the default is refused in both
        // cases.
        if (numRegular != numChildren)
            throw std::invalid_argument(
                operation + ": the routing has " + std::to_string(numRegular) +
                " bins for " + std::to_string(numChildren) + " children; give bin_to_partition");
        // The zeros are already the answer for the bins after the regular ones; the loop fills in
        // only the regular part.
        std::vector<std::uint64_t> map(numBins, 0);
        for (size_t b = 0; b < numRegular; ++b)
            map[b] = b;
        return map;
    }
    std::vector<std::uint64_t> map = indexListArg(bin_to_partition, "bin_to_partition");
    // A map given by the caller must cover the bins after the regular ones too: for two cuts it
    // needs four entries, not three.
    if (map.size() != numBins)
        throw std::invalid_argument(operation + ": bin_to_partition needs " +
                                    std::to_string(numBins) + " entries (got " +
                                    std::to_string(map.size()) + ")");
    // Only the upper limit is tested. Several bins may share a child, and a child may be left
    // without a bin: {0, 0, 1, 0} and {0, 0, 0, 0} both pass for two children.
    for (size_t b = 0; b < map.size(); ++b)
        if (map[b] >= numChildren)
            throw std::invalid_argument(operation + ": bin_to_partition[" + std::to_string(b) +
                                        "] = " + std::to_string(map[b]) +
                                        " is not below the child count " +
                                        std::to_string(numChildren));
    return map;
}

/// Finite, strictly ascending cut points; a trailing +inf (as to_dict shows) is dropped.
std::vector<double> cutsArg(const py::object& thresholds)
{
    std::vector<double> cuts = perEntryArg<double>(
        thresholds, "thresholds",
        [](const py::object& entry, const std::string& name) {
            // Python's bool is a subclass of int and would pass the number check, so it is refused
            // separately; otherwise True would become the cut 1.0.
            if (!PyNumber_Check(entry.ptr()) || PyBool_Check(entry.ptr()))
                throw py::type_error("set_univariate_routing: " + name + " must be a number");
            return entry.cast<double>();
        });
    // Removes one entry at most, and only a positive infinity: {1.0, 2.5, inf} becomes {1.0, 2.5}.
    // A negative infinity or a second positive one stays and is refused by the loop below.
    if (!cuts.empty() && std::isinf(cuts.back()) && cuts.back() > 0)
        cuts.pop_back();
    // Equal neighbours are refused along with descending ones, because a bin between two equal
    // cuts could take no value. An empty list passes and stands for a single regular bin.
    for (size_t i = 0; i < cuts.size(); ++i)
        if (!std::isfinite(cuts[i]) || (i > 0 && !(cuts[i - 1] < cuts[i])))
            throw std::invalid_argument(
                "set_univariate_routing: thresholds must be finite and strictly ascending "
                "(entry " + std::to_string(i) + ")");
    return cuts;
}

// Writes all routing members of a node together, so that its features, bin map, partition count
// and discretizer describe the same routing. The setters call it last, after their checks and
// after the discretizer is built, so a failure before it leaves the node's old routing in place.
void installRouting(OrvexNode& node, std::vector<std::uint64_t> features,
                    std::vector<std::uint64_t> binToPartition,
                    std::shared_ptr<InnerDiscretizerBase<double>> discretizer,
                    size_t numChildren)
{
    node.isLeaf = false;
    // Set again from the child lists although build already did so, because override_routing may
    // have changed the count in between.
    node.numPartitions = numChildren;
    node.routingFeatures = std::move(features);
    node.binToPartition = std::move(binToPartition);
    node.innerDiscretizer = std::move(discretizer);
}

/// Per-node lists of numbers, as build takes class weights and statistics.
std::vector<std::vector<double>> perNodeNumbersArg(const py::object& values, const char* name,
                                                   bool nonNegative)
{
    return perEntryArg<std::vector<double>>(
        values, name, [nonNegative](const py::object& entry, const std::string& entryName) {
            // The sign rule depends on the caller: class weights are totals that cannot be
            // negative, while a regression statistic such as sum w*y can be.
            return numberListArg(entry, entryName.c_str(), nonNegative);
        });
}

// Reads and checks everything into local variables first and changes the tree only from resetShape
// on, so a refused argument keeps the previous tree. The number of classes is not an argument but
// follows from the length of the weight lists.
void buildClassification(ClassificationOrvexTreePy& tree, const py::object& children,
                         const py::object& class_weights, std::uint64_t root)
{
    auto lists = childrenArg(children, root);
    auto weights = perNodeNumbersArg(class_weights, "class_weights", true);
    checkPerNodeLength(weights.size(), lists.size(), "class_weights");
    // Node 0 sets the length that the others must match; at() throws on an empty list of nodes,
    // where plain indexing would be undefined.
    const size_t numClasses = weights.at(0).size();
    // The loop starts at node 0 so that a length of zero is caught as well, even when all nodes
    // agree on it. For {{3, 1}, {2}, {1, 1}} it stops at node 1, which has 1 weight against 2.
    for (size_t i = 0; i < weights.size(); ++i)
        if (weights[i].size() != numClasses || numClasses == 0)
            throw std::invalid_argument(
                "build: every node needs the same positive number of class weights (node " +
                std::to_string(i) + " has " + std::to_string(weights[i].size()) +
                ", node 0 has " + std::to_string(numClasses) + ")");
    resetShape(tree, std::move(lists), root);
    tree.model->nodeClassWeights = std::move(weights);
    // restate_statistics checks its labels against this number. requestedClasses stays as it was,
    // so a later fit still follows the n_classes given to the constructor, not the width used
    // here.
    tree.model->numClasses = numClasses;
}

// Follows the same order as the classification build: all arguments are read and checked before
// resetShape changes the tree. Values are required, while statistics and sample counts may be left
// out.
void buildRegression(RegressionOrvexTreePy& tree, const py::object& children,
                     const py::object& values, const py::object& stats,
                     const py::object& sample_counts, std::uint64_t root)
{
    auto lists = childrenArg(children, root);
    std::vector<double> nodeValues = numberListArg(values, "values", false);
    checkPerNodeLength(nodeValues.size(), lists.size(), "values");
    // Starts with one empty list per node, which is what the model keeps when stats is None, so
    // the outer vector matches the node count either way.
    std::vector<std::vector<float>> nodeStats(lists.size());
    if (!stats.is_none())
    {
        const auto given = perNodeNumbersArg(stats, "stats", false);
        checkPerNodeLength(given.size(), lists.size(), "stats");
        for (size_t i = 0; i < given.size(); ++i)
        {
            // Checked per node, with the index in the message, before the numbers are stored; they
            // are read as double and narrowed to float by the assign below.
            checkNodeStatisticsSize(given[i].size(), "build: stats[" + std::to_string(i) + "]");
            nodeStats[i].assign(given[i].begin(), given[i].end());
        }
    }
    // The zeros already have the right length, so the length check below matters only for counts
    // given by the caller.
    std::vector<std::uint64_t> counts(lists.size(), 0);
    if (!sample_counts.is_none())
        counts = indexListArg(sample_counts, "sample_counts");
    checkPerNodeLength(counts.size(), lists.size(), "sample_counts");
    resetShape(tree, std::move(lists), root);
    tree.model->nodeValues = std::move(nodeValues);
    tree.model->nodeStats = std::move(nodeStats);
    tree.model->nodeSampleCounts = std::move(counts);
}

const char* const kClassificationBuildDoc =
    "Replaces the tree by one of the given shape: children[i] lists the child ids of node i (a "
    "child's position is its partition; an empty list makes a leaf), class_weights[i] the "
    "weighted class totals of node i, whose length is n_classes. Inner nodes have no routing "
    "until set_univariate_routing or set_categorical_routing gives them one. The tree is marked "
    "fitted; set fitted = False to mark it unfitted.";

const char* const kRegressionBuildDoc =
    "Replaces the tree by one of the given shape: children[i] lists the child ids of node i (a "
    "child's position is its partition; an empty list makes a leaf), values[i] the prediction "
    "of node i, stats[i] its [sum w*y, sum w*y^2] (default: empty) and sample_counts[i] its "
    "training sample count (default: 0). Inner nodes have no routing until "
    "set_univariate_routing or set_categorical_routing gives them one. The tree is marked "
    "fitted; set fitted = False to mark it unfitted.";

const char* const kUnivariateDoc =
    "Routes inner node `node` on one feature: regular bin b takes the values v with "
    "thresholds[b-1] < v <= thresholds[b] (thresholds: finite cut points, strictly ascending; "
    "a trailing inf is ignored), the last regular bin every value above the last cut, and a "
    "missing bin (NaN, +-inf) follows. bin_to_partition gives each bin's child position, the "
    "missing bin last; None sends regular bin b to child b and the missing bin to child 0.";

const char* const kCategoricalDoc =
    "Routes inner node `node` on indicator features (a value >= 0.5 means set; NaN is unset), "
    "tested in the given order: bin k takes the samples whose first set indicator is "
    "features[k], bin len(features) is the chain's last leaf (none of them), and the missing "
    "bin after it takes the samples with no set indicator. bin_to_partition gives each of these "
    "len(features) + 2 bins its child position; None sends bin k to child k and the last two "
    "bins to child 0.";

const char* const kOverrideDoc =
    "Overwrites routing members of node `node` without any check, so that error paths of "
    "prediction and of tree-editing code can be exercised: routing_features, "
    "bin_to_partition, num_partitions, and with drop_discretizer=True the discretizer is "
    "removed. A broken routing makes predict raise a clear error when a sample reaches it.";

const char* const kSwapDoc =
    "Exchanges the whole contents of this tree and `other` (settings, nodes, routings and "
    "statistics) in one step, so that a tree rebuilt aside replaces this one without any "
    "reader meeting it half-built.";

// One template binds the same four methods to both tree classes, since routings live in the nodes
// that both models share; only swap has a part that depends on the kind.
template <typename TreePy>
void bindRoutingSetters(py::class_<TreePy>& cls)
{
    cls.def(
        "set_univariate_routing",
        [](TreePy& tree, std::uint64_t node, std::uint64_t feature, const py::object& thresholds,
           const py::object& bin_to_partition) {
            const std::string operation = "set_univariate_routing";
            OrvexNode& target = routedNode(*tree.model, node, operation);
            const size_t numChildren = tree.model->children[node].size();
            const std::vector<double> cuts = cutsArg(thresholds);
            // The regular bins number one more than the cuts, and the missing bin adds another.
            // The cuts are counted after cutsArg has dropped a trailing infinity, so that entry
            // adds no bin.
            std::vector<std::uint64_t> map = binMapArg(bin_to_partition, cuts.size() + 1,
                                                       cuts.size() + 2, numChildren, operation);
            // Built while the map is still intact, as the next line moves it into the node. The
            // node and its discretizer thus start from the same bin map.
            auto d = makeThresholdRouting(feature, cuts, map, numChildren);
            installRouting(target, {feature}, std::move(map), std::move(d), numChildren);
        },
        py::arg("node"), py::arg("feature"), py::arg("thresholds"),
        py::arg("bin_to_partition") = py::none(), kUnivariateDoc);
    cls.def(
        "set_categorical_routing",
        [](TreePy& tree, std::uint64_t node, const py::object& features,
           const py::object& bin_to_partition) {
            const std::string operation = "set_categorical_routing";
            OrvexNode& target = routedNode(*tree.model, node, operation);
            const size_t numChildren = tree.model->children[node].size();
            std::vector<std::uint64_t> indicators = indexListArg(features, "features");
            // Duplicates are sought in a sorted copy, because the given order decides which
            // indicator is tested first and must be kept. For {4, 1, 4} the copy is {1, 4, 4},
            // where the equal entries are neighbours.
            std::vector<std::uint64_t> sorted = indicators;
            std::sort(sorted.begin(), sorted.end());
            if (indicators.empty() || std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
                throw std::invalid_argument(operation +
                                            ": features must be distinct and not empty");
            // Two bins follow those of the indicators, so three features and three children give
            // the default map {0, 1, 2, 0, 0}.
            std::vector<std::uint64_t> map = binMapArg(
                bin_to_partition, indicators.size(), indicators.size() + 2, numChildren, operation);
            auto d = makeCategoryRouting(indicators, map, numChildren);
            installRouting(target, std::move(indicators), std::move(map), std::move(d),
                           numChildren);
        },
        py::arg("node"), py::arg("features"), py::arg("bin_to_partition") = py::none(),
        kCategoricalDoc);
    cls.def(
        "override_routing",
        [](TreePy& tree, std::uint64_t node, const py::object& routing_features,
           const py::object& bin_to_partition, const py::object& num_partitions,
           bool drop_discretizer) {
            // The index is the one thing checked about the node, as writing past the vector would
            // be undefined. Unlike the setters above, this method also accepts a leaf, and it
            // leaves the leaf flag and the child lists alone.
            if (node >= tree.model->nodes.size())
                throw std::out_of_range("override_routing: node " + std::to_string(node) +
                                        " is not below the node count " +
                                        std::to_string(tree.model->nodes.size()));
            OrvexNode& target = tree.model->nodes[node];
            // Each argument left at None keeps its member. The lists are still converted to
            // indices, but neither their length nor their entries are compared with the tree,
            // which is what lets a test make the members disagree.
            if (!routing_features.is_none())
                target.routingFeatures = indexListArg(routing_features, "routing_features");
            if (!bin_to_partition.is_none())
                target.binToPartition = indexListArg(bin_to_partition, "bin_to_partition");
            if (!num_partitions.is_none())
                target.numPartitions = countArg(num_partitions, "num_partitions", 0, false);
            // Gives up this node's share of the discretizer; the other routing members stay, so
            // the node still looks routed but has nothing to compute a bin with.
            if (drop_discretizer)
                target.innerDiscretizer.reset();
        },
        py::arg("node"), py::kw_only(), py::arg("routing_features") = py::none(),
        py::arg("bin_to_partition") = py::none(), py::arg("num_partitions") = py::none(),
        py::arg("drop_discretizer") = false, kOverrideDoc);
    cls.def(
        "swap",
        [](TreePy& tree, TreePy& other) {
            // Exchanges what the two trees point to instead of copying nodes, so the cost does not
            // grow with the size of the trees.
            std::swap(tree.model, other.model);
            // The settings must travel with the model, because they hold the feature count that
            // restate_statistics checks X against.
            std::swap(tree.settings, other.settings);
            // Decided at compile time: the branch is dropped for the regression tree, whose type
            // therefore needs no requestedClasses member.
            if constexpr (std::is_same_v<TreePy, ClassificationOrvexTreePy>)
                std::swap(tree.requestedClasses, other.requestedClasses);
        },
        py::arg("other"), kSwapDoc);
}

} // namespace

// Registers build separately for each class, since the two take different per-node arguments, and
// the remaining methods through the shared template. The bound functions take the tree as their
// first parameter, which pybind11 fills with self.
void bindHandBuilding(ClassificationClass& classification, RegressionClass& regression)
{
    classification.def("build", &buildClassification, py::arg("children"),
                       py::arg("class_weights"), py::arg("root") = 0, kClassificationBuildDoc);
    regression.def("build", &buildRegression, py::arg("children"), py::arg("values"),
                   py::arg("stats") = py::none(), py::arg("sample_counts") = py::none(),
                   py::arg("root") = 0, kRegressionBuildDoc);
    bindRoutingSetters(classification);
    bindRoutingSetters(regression);
}

} // namespace orvex::bindings
