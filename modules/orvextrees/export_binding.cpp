// Inspection of ClassificationOrvexTree and RegressionOrvexTree: settings and state properties,
// the whole structure as plain Python objects (to_dict, nodes), as rules (export_text) and in one
// line (repr).
#include "core/discretize/categorical_discretizer.hpp"
#include "core/tree/tree_text.hpp"
#include "core/tree/tree_walk.hpp"
#include "modules/common/criterion_names.hpp"
#include "modules/orvextrees/arguments.hpp"
#include "modules/orvextrees/bindings.hpp"
#include "modules/orvextrees/tree_state.hpp"

using discretize::CategoricalNode;
using discretize::InnerDiscretizerBase;
using discretize::UnivariateThresholds;
using orvex::ClassificationOrvexTreeModel;
using orvex::DiscretizerParams;
using orvex::OrvexNode;
using orvex::OrvexTreeModel;
using orvex::RegressionOrvexTreeModel;

namespace orvex::bindings
{
namespace
{

using criterion_names::criterionName;

/// 0 stands for "no limit", which Python spells None.
py::object limit(std::uint64_t value)
{
    // Both arms are wrapped in py::object because the conditional operator needs one common type,
    // which none and int_ do not share. A value of 0 gives None, 4 gives 4.
    return value == 0 ? py::object(py::none()) : py::object(py::int_(value));
}

// Builds a new Python list, so a caller who edits it does not change the model.
template <typename T>
py::list toList(const std::vector<T>& values)
{
    py::list out;
    for (const T& v : values)
        out.append(v);
    return out;
}

/// The entry of a per-node vector, or None where a broken model has none.
template <typename Vector>
py::object entryOrNone(const Vector& perNode, size_t node)
{
    // The per-node vectors are separate from model.nodes and may be shorter; a missing entry turns
    // into None, so a damaged tree can still be inspected.
    if (node >= perNode.size())
        return py::none();
    // Chosen at compile time by element type: a number, as in nodeValues, becomes a Python scalar,
    // and a vector, as in nodeClassWeights, becomes a list. A run-time if would not compile, since
    // toList does not accept a plain number.
    if constexpr (std::is_arithmetic_v<typename Vector::value_type>)
        return py::cast(perNode[node]);
    else
        return toList(perNode[node]);
}

/// Which discretizer routes the node and its thresholds or chain categories.
void describeRouting(const OrvexNode& node, py::dict& out)
{
    // Borrowed pointer: the node goes on owning its discretizer, and null means that the node has
    // none.
    const InnerDiscretizerBase<double>* d = node.innerDiscretizer.get();
    // Set before the early return, so the key is present for every node; the branches below
    // overwrite it.
    out["routing"] = py::none();
    if (d == nullptr)
        return;
    // The kind is found by asking for each view in turn, a null answer meaning that the
    // discretizer is not of that kind. One that is neither univariate nor categorical is listed as
    // 'other' without thresholds or categories.
    if (const UnivariateThresholds* univariate = d->univariateThresholds())
    {
        out["routing"] = "univariate";
        out["thresholds"] = toList(univariate->getThresholds());
    }
    else if (const auto* categorical = d->categoricalClassification())
    {
        out["routing"] = "categorical";
        // Bin b's category; None for the chain's last leaf (none of the categories).
        py::list categories;
        // The list gets its full length first because the chain nodes below are written by bin
        // index, not in order.
        for (size_t b = 0; b < d->numLeaves; ++b)
            categories.append(py::none());
        // Each inner chain node sends its category to the bin onLeaf. With 3 bins and inner nodes
        // (feature 5, bin 0) and (feature 2, bin 1) the list becomes [5, 2, None]. The bound on
        // onLeaf prevents a write past the end of the list.
        for (const CategoricalNode& chainNode : categorical->nodes)
            if (!chainNode.isLeaf && chainNode.onLeaf < d->numLeaves)
                categories[chainNode.onLeaf] = chainNode.splitFeature;
        out["bin_categories"] = categories;
    }
    else
        out["routing"] = "other";
}

/// Routing members and children of node i, as the model holds them.
py::dict nodeDict(const OrvexTreeModel& model, size_t i)
{
    // at() throws for an id outside the model, whereas the children are looked up leniently, since
    // they sit in a vector of their own.
    const OrvexNode& node = model.nodes.at(i);
    py::dict out;
    out["id"] = i;
    out["is_leaf"] = node.isLeaf;
    out["children"] = entryOrNone(model.children, i);
    out["num_partitions"] = node.numPartitions;
    out["routing_features"] = toList(node.routingFeatures);
    out["bin_to_partition"] = toList(node.binToPartition);
    describeRouting(node, out);
    return out;
}

/// The statistics that a classification tree keeps per node.
void addNodeStatistics(const ClassificationOrvexTreeModel& model, size_t i, py::dict& node)
{
    node["class_weights"] = entryOrNone(model.nodeClassWeights, i);
}

/// The statistics that a regression tree keeps per node.
void addNodeStatistics(const RegressionOrvexTreeModel& model, size_t i, py::dict& node)
{
    // Each vector is checked on its own, so a tree without sample counts still shows its values
    // and has sample_count None.
    node["value"] = entryOrNone(model.nodeValues, i);
    node["stats"] = entryOrNone(model.nodeStats, i);
    node["sample_count"] = entryOrNone(model.nodeSampleCounts, i);
}

// A template and not a function on the base model, because addNodeStatistics is overloaded on the
// concrete model type and a base reference would match neither overload.
template <typename Model>
py::list nodeDicts(const Model& model)
{
    py::list nodes;
    for (size_t i = 0; i < model.nodes.size(); ++i)
    {
        py::dict node = nodeDict(model, i);
        addNodeStatistics(model, i, node);
        nodes.append(node);
    }
    return nodes;
}

// Gives the stored numbers as they are, so an absent limit shows as 0 here, while
// constructorParams turns the same 0 into None.
py::dict discretizerParamsDict(const DiscretizerParams& params)
{
    py::dict out;
    out["minLeafSize"] = params.minLeafSize;
    out["minGainSplit"] = params.minGainSplit;
    out["maxDepth"] = params.maxDepth;
    out["maxLeafNodes"] = params.maxLeafNodes;
    return out;
}

// Gives "class: c (weights: w0 w1 ...)", with a space before each weight. A node without an entry
// in nodeClassWeights makes at() throw, unlike the dict form, which shows None.
std::string leafLine(const ClassificationOrvexTreeModel& model, std::uint64_t node, int decimals)
{
    const std::vector<double>& weights = model.nodeClassWeights.at(node);
    std::string text = "class: " + std::to_string(predictedClass(weights)) + " (weights:";
    for (const double w : weights)
        text += " " + fixed(w, decimals);
    return text + ")";
}

// The value is required and at() throws without it; the sample count is optional and its bracket
// is left out when the vector does not reach this node.
std::string leafLine(const RegressionOrvexTreeModel& model, std::uint64_t node, int decimals)
{
    std::string text = "value: " + fixed(model.nodeValues.at(node), decimals);
    if (node < model.nodeSampleCounts.size())
        text += " (samples: " + std::to_string(model.nodeSampleCounts[node]) + ")";
    return text;
}

/// The constructor arguments that give an unfitted tree of the same settings.
template <typename TreePy>
py::dict constructorParams(const TreePy& tree)
{
    // The settings live in two places, and two of them share a field name: maxLeafNodes of the
    // discretizer parameters is max_branches, the limit for one node's routing, while maxLeafNodes
    // of tree.settings is max_leaf_nodes. Swapping them would compile without complaint.
    const DiscretizerParams& routing = tree.model->discretizerParams;
    py::dict out;
    out["criterion"] = criterionName(tree.model->criterion());
    out["max_depth"] = limit(tree.settings.maxDepth);
    out["min_samples_split"] = tree.settings.minSamplesSplit;
    out["min_samples_leaf"] = routing.minLeafSize;
    out["max_branches"] = limit(routing.maxLeafNodes);
    out["min_routing_gain"] = routing.minGainSplit;
    out["max_routing_depth"] = limit(routing.maxDepth);
    out["min_impurity_decrease"] = tree.settings.minImpurityDecrease;
    out["max_leaf_nodes"] = limit(tree.settings.maxLeafNodes);
    // Reports the class count asked for at construction, None when it was left open, so that an
    // unfitted copy leaves it open too. The count the model holds goes into the whole-tree dict
    // instead.
    if constexpr (std::is_same_v<TreePy, ClassificationOrvexTreePy>)
        out["n_classes"] = limit(tree.requestedClasses);
    return out;
}

// Serves both kinds through the treeDict overloads. from_dict reads this dict back, so a key
// renamed or dropped here has to change there as well. The fitted state is written and not tested,
// so an unfitted tree can be exported too.
template <typename TreePy>
py::dict wholeTreeDict(const TreePy& tree)
{
    py::dict out;
    out["format_version"] = kTreeStateVersion;
    out["criterion"] = criterionName(tree.model->criterion());
    out["fitted"] = tree.model->fitted;
    out["root"] = tree.model->root;
    out["params"] = constructorParams(tree);
    out["discretizer_params"] = discretizerParamsDict(tree.model->discretizerParams);
    // The stored 0 of a hand-built tree becomes None.
    out["n_features_in"] = limit(tree.settings.numFeatures);
    if constexpr (std::is_same_v<TreePy, ClassificationOrvexTreePy>)
        out["n_classes"] = tree.model->numClasses;
    out["nodes"] = nodeDicts(*tree.model);
    return out;
}

/// One line naming the class, the settings a reader looks for first, the fitted state and the
/// size, e.g.
/// ClassificationOrvexTree(criterion='gini', max_depth=4, max_branches=2, fitted, 15 nodes).
template <typename TreePy>
std::string treeRepr(const py::object& self)
{
    // Takes the Python object and not the C++ tree because the class name is read from its Python
    // type, so a Python subclass shows its own name.
    const TreePy& tree = self.cast<const TreePy&>();
    const OrvexTreeModel& model = *tree.model;
    std::string text = py::str(py::type::of(self).attr("__name__"));
    text += "(criterion='" + criterionName(model.criterion()) + "', max_depth=" +
            std::string(py::str(limit(tree.settings.maxDepth))) + ", max_branches=" +
            std::string(py::str(limit(model.discretizerParams.maxLeafNodes))) + ", " +
            (model.fitted ? "fitted" : "unfitted");
    // A tree without nodes shows no count, and a single node is written in the singular. An empty
    // unfitted tree ends in "unfitted)".
    if (!model.nodes.empty())
        text += ", " + std::to_string(model.nodes.size()) +
                (model.nodes.size() == 1 ? " node" : " nodes");
    return text + ")";
}

const char* const kNodesDoc =
    "One dict per node, indexed by node id: id, is_leaf, children (child ids; a child's position "
    "is its partition), num_partitions, routing_features, bin_to_partition (per bin of the "
    "routing: its regular bins, then the missing bin), routing (None, 'univariate', "
    "'categorical' or 'other'), thresholds (univariate: ascending upper bounds of the regular "
    "bins, the last inf) or bin_categories (categorical: the indicator feature of each regular "
    "bin, None for the bin of none of them), and the statistics of the node: class_weights "
    "(classification) or value, stats and sample_count (regression).";

/// Properties and methods shared by both kinds.
template <typename TreePy>
void bindCommonExport(py::class_<TreePy>& cls)
{
    // The setter changes the flag alone; nodes and statistics stay as they are, so setting it to
    // False does not free or reset the tree.
    cls.def_property(
        "fitted", [](const TreePy& tree) { return tree.model->fitted; },
        [](TreePy& tree, bool fitted) { tree.model->fitted = fitted; },
        "Whether the tree may be used for prediction; set it to False to mark the tree unfitted.");
    cls.def_property_readonly(
        "criterion", [](const TreePy& tree) { return criterionName(tree.model->criterion()); });
    cls.def_property_readonly(
        "max_depth", [](const TreePy& tree) { return limit(tree.settings.maxDepth); });
    cls.def_property_readonly(
        "min_samples_split", [](const TreePy& tree) { return tree.settings.minSamplesSplit; });
    // There is no separate tree-level copy of this setting: the value is the minimum leaf size of
    // the routing discretizers, the same one that discretizer_params shows.
    cls.def_property_readonly("min_samples_leaf", [](const TreePy& tree) {
        return tree.model->discretizerParams.minLeafSize;
    });
    cls.def_property_readonly("max_branches", [](const TreePy& tree) {
        return limit(tree.model->discretizerParams.maxLeafNodes);
    });
    cls.def_property_readonly("min_routing_gain", [](const TreePy& tree) {
        return tree.model->discretizerParams.minGainSplit;
    });
    cls.def_property_readonly("max_routing_depth", [](const TreePy& tree) {
        return limit(tree.model->discretizerParams.maxDepth);
    });
    cls.def_property_readonly("min_impurity_decrease", [](const TreePy& tree) {
        return tree.settings.minImpurityDecrease;
    });
    cls.def_property_readonly(
        "max_leaf_nodes", [](const TreePy& tree) { return limit(tree.settings.maxLeafNodes); });
    cls.def_property_readonly(
        "discretizer_params",
        [](const TreePy& tree) { return discretizerParamsDict(tree.model->discretizerParams); },
        "The growth limits of every routing discretizer, by their core names.");
    cls.def_property_readonly(
        "n_features_in_",
        [](const TreePy& tree) { return limit(tree.settings.numFeatures); },
        "Number of features seen by fit; None for a hand-built tree.");
    cls.def_property_readonly(
        "node_count", [](const TreePy& tree) { return tree.model->nodes.size(); });
    cls.def_property_readonly("root", [](const TreePy& tree) { return tree.model->root; });
    // The whole list is rebuilt at each access, so code that loops over nodes should read the
    // property once and keep the result. Changes to the returned dicts do not reach the tree.
    cls.def_property_readonly(
        "nodes", [](const TreePy& tree) { return nodeDicts(*tree.model); }, kNodesDoc);
    cls.def(
        "to_dict", [](const TreePy& tree) { return treeDict(tree); },
        "The whole tree as plain Python objects: format_version, criterion, fitted, root, params "
        "(the constructor arguments), discretizer_params, n_features_in (None for a hand-built "
        "tree), n_classes (classification) and nodes (see the nodes property). from_dict turns "
        "it back into an equal tree.");
    cls.def("__repr__", &treeRepr<TreePy>);
    cls.def(
        "export_text",
        [](const TreePy& tree, const py::object& feature_names, int decimals) {
            // Comes before the options are looked at, so the state of the tree is checked ahead of
            // decimals and feature_names.
            checkPredictable(*tree.model, "export_text");
            // Both ends are allowed: 0 and 17 pass, -1 and 18 throw.
            if (decimals < 0 || decimals > 17)
                throw std::invalid_argument("export_text: decimals must be in 0 .. 17 (got " +
                                            std::to_string(decimals) + ")");
            // Stays empty when feature_names is None. Entries pass through py::str, so numbers or
            // other objects serve as names by their text form.
            std::vector<std::string> names;
            if (!feature_names.is_none())
                for (const py::handle name : feature_names)
                    names.push_back(py::str(name));
            // auto keeps the concrete model type, which the leafLine call in the callback needs to
            // pick its overload; a base reference would fit neither. The callback holds the model
            // by reference, and the tree argument keeps it alive during the call.
            const auto& model = *tree.model;
            return treeText(model, names, decimals, [&model, decimals](std::uint64_t node) {
                return leafLine(model, node, decimals);
            });
        },
        py::arg("feature_names") = py::none(), py::arg("decimals") = 2,
        "The tree as an indented rule list: under each inner node one line per child saying "
        "which values of the routing feature lead there, and one summary line per leaf.");
}

} // namespace

// These overloads stand outside the unnamed namespace so that other sources can call them, while
// the template behind them stays private to this one.
py::dict treeDict(const ClassificationOrvexTreePy& tree) { return wholeTreeDict(tree); }
py::dict treeDict(const RegressionOrvexTreePy& tree) { return wholeTreeDict(tree); }

// The shared members are registered on both classes. n_classes exists only for classification and
// gives the model's own count, which can differ from the requested one that to_dict lists under
// params.
void bindExport(ClassificationClass& classification, RegressionClass& regression)
{
    bindCommonExport(classification);
    classification.def_property_readonly(
        "n_classes", [](const ClassificationOrvexTreePy& tree) { return tree.model->numClasses; });
    bindCommonExport(regression);
}

} // namespace orvex::bindings
