// Bottom-up sweeps over a tree; see sweep_driver.hpp.
#include "refine/sweep_driver.hpp"

#include "refine/rebranch_adapter.hpp"
#include "refine/routing_content.hpp"

#include <stdexcept>
#include <string>
#include <utility>

namespace rebranch
{

namespace
{

std::string idText(std::uint64_t id) { return std::to_string(id); }

/// Every child id of every list is a node id.
void checkChildIds(size_t numNodes, const std::vector<std::vector<std::uint64_t>>& children)
{
    for (size_t parent = 0; parent < children.size(); ++parent)
        for (const std::uint64_t child : children.at(parent))
            if (child >= numNodes)
                throw std::invalid_argument("Rebranch: child " + idText(child) + " of node " +
                                            idText(parent) + " is not a node id (the tree has " +
                                            idText(numNodes) + " nodes)");
}

} // namespace

void checkTreeShape(const std::vector<OrvexNode>& nodes,
                    const std::vector<std::vector<std::uint64_t>>& children, std::uint64_t root)
{
    if (children.size() != nodes.size())
        throw std::invalid_argument("Rebranch: the tree has " + idText(nodes.size()) +
                                    " nodes but " + idText(children.size()) + " children lists");
    if (root >= nodes.size())
        throw std::invalid_argument("Rebranch: root " + idText(root) +
                                    " is not a node id (the tree has " + idText(nodes.size()) +
                                    " nodes)");
    checkChildIds(nodes.size(), children);

    std::vector<bool> reached(nodes.size(), false);
    reached.at(root) = true;
    std::vector<std::uint64_t> pending{root};
    while (!pending.empty())
    {
        const std::uint64_t parent = pending.back();
        pending.pop_back();
        for (const std::uint64_t child : children.at(parent))
        {
            if (reached.at(child))
                throw std::invalid_argument("Rebranch: node " + idText(child) +
                                            " is reached twice from root " + idText(root) +
                                            " (again as a child of node " + idText(parent) +
                                            "); the children lists must form a tree");
            reached.at(child) = true;
            pending.push_back(child);
        }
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
    for (std::uint64_t sweep = 0; sweep < n_runs; ++sweep)
    {
        NodeSamples nodeSamples = computeNodeSamples(treeNodes, treeChildren, treeRoot, X);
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
            const RoutingContent before = routingContentOf(treeNodes.at(node));
            if (!refitRoutingNode(nodeSamples, node, lambda_))
                continue;
            const bool rerouted = !routesAsBefore(before, treeNodes.at(node));
            // Only the samples of the node's subtree can move, so only the lists and
            // statistics below it change; the first refit of the call still covers every node.
            std::vector<std::uint64_t> below;
            if (rerouted)
                below = rerouteSubtree(treeNodes, treeChildren, node, X, nodeSamples);
            if (!leavesRefit)
                refitLeaves(nodeSamples);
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
