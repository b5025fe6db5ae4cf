// Bottom-up sweeps over a tree; see sweep_driver.hpp.
#include "refine/sweep_driver.hpp"

#include "core/common/interruption.hpp"
#include "core/tree/tree_shape.hpp"
#include "refine/rebranch_adapter.hpp"
#include "refine/routing_content.hpp"

#include <stdexcept>
#include <string>
#include <utility>

using orvex::OrvexNode;

namespace rebranch
{

namespace
{

std::string idText(std::uint64_t id) { return std::to_string(id); }

constexpr std::uint64_t kNoParent = ~std::uint64_t{0};

std::vector<std::uint64_t> parentsOf(const std::vector<std::vector<std::uint64_t>>& children)
{
    std::vector<std::uint64_t> parents(children.size(), kNoParent);
    for (std::uint64_t node = 0; node < children.size(); ++node)
        for (const std::uint64_t child : children[node])
            parents.at(child) = node;
    return parents;
}

} // namespace

void checkTreeShape(const std::vector<OrvexNode>& nodes,
                    const std::vector<std::vector<std::uint64_t>>& children, std::uint64_t root)
{
    if (children.size() != nodes.size())
        throw std::invalid_argument("Rebranch: the tree has " + idText(nodes.size()) +
                                    " nodes but " + idText(children.size()) + " children lists");
    const orvex::ShapeFault fault = orvex::findShapeFault(children, root, orvex::ChildIdScope::All);
    const std::string treeSize = " (the tree has " + idText(nodes.size()) + " nodes)";
    switch (fault.kind)
    {
    case orvex::ShapeFault::Kind::None: return;
    case orvex::ShapeFault::Kind::RootOutOfRange:
        throw std::invalid_argument("Rebranch: root " + idText(root) + " is not a node id" +
                                    treeSize);
    case orvex::ShapeFault::Kind::ChildOutOfRange:
        throw std::invalid_argument("Rebranch: child " + idText(fault.node) + " of node " +
                                    idText(fault.parent) + " is not a node id" + treeSize);
    case orvex::ShapeFault::Kind::ReachedTwice:
        throw std::invalid_argument("Rebranch: node " + idText(fault.node) +
                                    " is reached twice from root " + idText(root) +
                                    " (again as a child of node " + idText(fault.parent) +
                                    "); the children lists must form a tree");
    }
}

void RebranchAdapter::refine(std::uint64_t n_runs, double lambda_)
{
    const std::vector<OrvexNode>& treeNodes = nodes();
    const auto& treeChildren = children();
    const std::uint64_t treeRoot = root();
    const arma::Mat<float>& X = *featureMatrix();
    if (treeNodes.empty() || n_runs == 0)
        return;
    checkTreeShape(treeNodes, treeChildren, treeRoot);

    // Leaf statistics follow the samples that reach the nodes only once the call has refit them;
    // until then a re-installed routing may still change them.
    bool leavesRefit = false;
    // A node's refit reads its samples, its routing, and the routings and leaf statistics of its
    // subtree; while none of them changes, refitting it again gives what its last refit gave, so
    // only stale nodes are refit. A change at a node makes its subtree stale (new samples and
    // leaf statistics), itself (a new routing) and its ancestors (a new subtree); a leaf whose
    // statistics the first leaf refit changes makes its ancestors stale. A tree refined on the
    // data it was grown on keeps most of them, so the second sweep refits only what the first
    // changed.
    std::vector<char> stale(treeNodes.size(), 1);
    const std::vector<std::uint64_t> parents = parentsOf(treeChildren);
    const auto staleAround = [&](std::uint64_t node, const std::vector<std::uint64_t>& below) {
        for (const std::uint64_t id : below)
            stale.at(id) = 1;
        for (std::uint64_t id = node; id != kNoParent; id = parents.at(id))
            stale.at(id) = 1;
    };
    for (std::uint64_t sweep = 0; sweep < n_runs; ++sweep)
    {
        NodeSamples nodeSamples = computeNodeSamples(treeNodes, treeChildren, treeRoot, X);
        SampleLeaves leaves(treeNodes, treeChildren, nodeSamples, X.n_cols);
        // A sweep that changes neither a routing nor a leaf statistic would be repeated by every
        // later sweep, so it ends the call.
        bool changed = false;
        // Post-order: a node is expanded first and handled after its whole subtree; children
        // are pushed in list order, so the last child's subtree is handled first.
        std::vector<std::pair<std::uint64_t, bool>> stack{{treeRoot, false}};
        while (!stack.empty())
        {
            const auto [node, expanded] = stack.back();
            stack.pop_back();
            if (treeNodes.at(node).isLeaf)
                continue;
            if (!expanded)
            {
                stack.emplace_back(node, true);
                for (const std::uint64_t child : treeChildren.at(node))
                    stack.emplace_back(child, false);
                continue;
            }
            // A fresh node's subtree may still hold stale nodes: the first leaf refit of the call
            // may make nodes stale that were handled before it.
            if (!stale.at(node))
                continue;
            // Every change so far has had its leaves refit, so the tree may be left here.
            interruption::interruptionPoint();
            const RoutingContent before = routingContentOf(treeNodes.at(node));
            stale.at(node) = 0;
            if (!refitRoutingNode(nodeSamples, node, lambda_, &leaves))
                continue;
            const bool rerouted = !routesAsBefore(before, treeNodes.at(node));
            // Only the samples of the node's subtree can move, so only the lists and
            // statistics below it change; the first refit of the call still covers every node.
            std::vector<std::uint64_t> below;
            if (rerouted)
            {
                below = rerouteSubtree(treeNodes, treeChildren, node, X, nodeSamples);
                leaves.update(treeNodes, nodeSamples, below);
                staleAround(node, below);
            }
            if (!leavesRefit)
                for (const std::uint64_t id : refitLeaves(nodeSamples))
                    staleAround(id, {});
            else if (rerouted)
                refitLeavesOf(nodeSamples, below);
            changed = changed || rerouted || !leavesRefit;
            leavesRefit = true;
        }
        if (!changed)
            break;
    }
}

} // namespace rebranch
