// Persistence of ClassificationOrvexTree and RegressionOrvexTree: from_dict rebuilds a tree from
// the plain-data form that to_dict writes, through the constructor and the hand-building methods,
// so every check of theirs applies; pickling, copy.deepcopy and joblib go through the same form.
#include "modules/common/state_dict.hpp"
#include "modules/orvextrees/arguments.hpp"
#include "modules/orvextrees/bindings.hpp"
#include "modules/orvextrees/tree_state.hpp"

#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

using orvex::OrvexTreeModel;

namespace orvex::bindings
{
namespace
{

using state_dict::kFromDict;
using state_dict::requiredEntry;
using state_dict::shortRepr;

/// Runs a step that calls the tree's own methods, putting `where` before the message of its
/// error; the error keeps its type and has the original as its cause.
template <typename Step>
void inContext(const std::string& where, Step step)
{
    try
    {
        step();
    }
    catch (py::error_already_set& error)
    {
        // pybind11's argument-matching errors list every overload over many lines; the first
        // says what failed.
        const std::string text = py::str(error.value());
        const std::string message =
            kFromDict + ": " + where + ": " + text.substr(0, text.find('\n'));
        py::raise_from(error, error.type().ptr(), message.c_str());
        throw py::error_already_set();
    }
}

std::string nodeName(size_t id)
{
    return "nodes[" + std::to_string(id) + "]";
}

std::vector<py::dict> nodeDictsArg(const py::handle& nodes)
{
    return state_dict::listArg<py::dict>(nodes, "nodes", &state_dict::dictArg);
}

/// One entry of every node, in node order.
py::list perNode(const std::vector<py::dict>& nodes, const char* key)
{
    py::list out;
    for (size_t i = 0; i < nodes.size(); ++i)
        out.append(requiredEntry(nodes[i], key, nodeName(i)));
    return out;
}

/// Gives the tree the nodes' shape and statistics with build.
template <typename TreePy>
void buildShape(py::object& tree, const std::vector<py::dict>& nodes, const py::object& root)
{
    const py::list children = perNode(nodes, "children");
    if constexpr (std::is_same_v<TreePy, ClassificationOrvexTreePy>)
    {
        const py::list classWeights = perNode(nodes, "class_weights");
        inContext("build", [&] {
            tree.attr("build")(children, classWeights, py::arg("root") = root);
        });
    }
    else
    {
        const py::list values = perNode(nodes, "value");
        const py::list counts = perNode(nodes, "sample_count");
        // build takes finite statistics only, but a sum of w*y^2 can overflow the float that
        // holds it; so the statistics are read as any numbers and set once build has run.
        auto stats = state_dict::scalarListsArg<float>(perNode(nodes, "stats"), "stats");
        for (size_t i = 0; i < stats.size(); ++i)
            checkNodeStatisticsSize(stats[i].size(), kFromDict + ": " + nodeName(i) + "['stats']");
        inContext("build", [&] {
            tree.attr("build")(children, values, py::none(), counts, py::arg("root") = root);
        });
        tree.cast<RegressionOrvexTreePy&>().model->nodeStats = std::move(stats);
    }
}

/// Gives node `id` the routing its dict describes; a node whose routing is None keeps none.
void restoreRouting(py::object& tree, const py::dict& node, size_t id)
{
    const std::string where = nodeName(id);
    const py::object routing = requiredEntry(node, "routing", where);
    if (routing.is_none())
        return;
    const py::object features = requiredEntry(node, "routing_features", where);
    const py::object binMap = requiredEntry(node, "bin_to_partition", where);
    if (routing.equal(py::str("univariate")))
    {
        if (!py::isinstance<py::list>(features) || py::len(features) != 1)
            throw std::invalid_argument(kFromDict + ": " + where +
                                        "['routing_features'] of a univariate routing must be a "
                                        "list of one feature (got " + shortRepr(features) + ")");
        const py::object thresholds = requiredEntry(node, "thresholds", where);
        inContext(where, [&] {
            tree.attr("set_univariate_routing")(id, features[py::int_(0)], thresholds, binMap);
        });
    }
    else if (routing.equal(py::str("categorical")))
        inContext(where, [&] { tree.attr("set_categorical_routing")(id, features, binMap); });
    else
        throw std::invalid_argument(kFromDict + ": " + where + "['routing'] = " +
                                    shortRepr(routing) +
                                    " is not None, 'univariate' or 'categorical'");
}

/// A tree grown by fit routes only on features it has seen; the hand-building methods cannot
/// check that, since they do not know n_features_in.
void checkFeaturesSeen(const OrvexTreeModel& model, std::uint64_t numFeatures)
{
    if (numFeatures == 0)
        return;
    for (size_t i = 0; i < model.nodes.size(); ++i)
        for (const std::uint64_t feature : model.nodes[i].routingFeatures)
            if (feature >= numFeatures)
                throw std::invalid_argument(kFromDict + ": " + nodeName(i) + " routes on feature " +
                                            std::to_string(feature) + " but n_features_in is " +
                                            std::to_string(numFeatures));
}

/// Throws ValueError at the first entry of `given` that differs from `restored`, the form of the
/// tree rebuilt from it, or that `restored` does not have. So the entries a tree derives rather
/// than stores (n_classes, is_leaf, num_partitions, bin_categories, discretizer_params, ...) must
/// agree with the rest, and from_dict(state).to_dict() == state.
void requireAgreement(const py::handle& restored, const py::handle& given, const std::string& path)
{
    if (py::isinstance<py::dict>(restored) && py::isinstance<py::dict>(given))
    {
        const auto givenDict = py::reinterpret_borrow<py::dict>(given);
        const auto restoredDict = py::reinterpret_borrow<py::dict>(restored);
        for (const auto& [key, value] : restoredDict)
        {
            const std::string where = path + "[" + shortRepr(key) + "]";
            if (!givenDict.contains(key))
                throw std::invalid_argument(kFromDict + ": " + where + " is missing");
            requireAgreement(value, givenDict[key], where);
        }
        for (const auto& [key, value] : givenDict)
            if (!restoredDict.contains(key))
                throw std::invalid_argument(kFromDict + ": " + path + "[" + shortRepr(key) +
                                            "] is not an entry of a tree's state");
        return;
    }
    if (py::isinstance<py::list>(restored) && py::isinstance<py::list>(given) &&
        py::len(restored) == py::len(given))
    {
        for (size_t i = 0; i < py::len(restored); ++i)
            requireAgreement(restored[py::int_(i)], given[py::int_(i)],
                             path + "[" + std::to_string(i) + "]");
        return;
    }
    if (!restored.equal(given))
        throw std::invalid_argument(kFromDict + ": " + path + " is " + shortRepr(given) +
                                    " but the rest of the state gives " + shortRepr(restored));
}

/// The state with the settings added since format version 1 was first written, at the value
/// that behaves as trees did before them: a state saved before max_leaf_nodes existed comes from
/// a tree grown without a leaf limit. A copy, so the caller's dictionaries stay as they were.
py::dict withLaterSettings(const py::dict& savedState)
{
    py::dict params = state_dict::dictArg(requiredEntry(savedState, "params", "state"),
                                          "state['params']")
                          .attr("copy")();
    if (!params.contains("max_leaf_nodes"))
        params["max_leaf_nodes"] = py::none();
    py::dict state = savedState.attr("copy")();
    state["params"] = params;
    return state;
}

template <typename TreePy>
TreePy treeFromDict(const py::dict& savedState)
{
    state_dict::checkVersion(savedState, kTreeStateVersion);
    const py::dict state = withLaterSettings(savedState);
    const py::dict params = state["params"];
    const std::vector<py::dict> nodes = nodeDictsArg(requiredEntry(state, "nodes", "state"));
    py::object tree;
    inContext("params", [&] { tree = py::type::of<TreePy>()(**params); });
    if (!nodes.empty())
    {
        buildShape<TreePy>(tree, nodes, requiredEntry(state, "root", "state"));
        for (size_t i = 0; i < nodes.size(); ++i)
            restoreRouting(tree, nodes[i], i);
    }
    const py::object fitted = requiredEntry(state, "fitted", "state");
    if (!py::isinstance<py::bool_>(fitted))
        throw py::type_error(kFromDict + ": state['fitted'] must be True or False (got " +
                             shortRepr(fitted) + ")");
    tree.attr("fitted") = fitted;

    auto& restored = tree.cast<TreePy&>();
    restored.settings.numFeatures =
        countArg(requiredEntry(state, "n_features_in", "state"), "n_features_in", 1, true);
    checkFeaturesSeen(*restored.model, restored.settings.numFeatures);
    requireAgreement(treeDict(restored), state, "state");
    return std::move(restored);
}

const char* const kFromDictDoc =
    "A new tree equal to the one whose to_dict gave `state`: the same settings, nodes, routings "
    "(thresholds exactly) and statistics, so it predicts, exports and refines alike. Raises "
    "ValueError or TypeError, naming the entry, when the state is not one to_dict can give: a "
    "format_version other than 1, a missing or mistyped entry, a broken shape, or entries that "
    "disagree (e.g. n_classes and the class weights).";

template <typename TreePy>
void bindTreeState(py::class_<TreePy>& cls)
{
    cls.def_static("from_dict", &treeFromDict<TreePy>, py::arg("state"), kFromDictDoc);
    state_dict::bindPickling(
        cls, [](const TreePy& tree) { return treeDict(tree); }, &treeFromDict<TreePy>);
}

} // namespace

void bindState(ClassificationClass& classification, RegressionClass& regression)
{
    bindTreeState(classification);
    bindTreeState(regression);
}

} // namespace orvex::bindings
