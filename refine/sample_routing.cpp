// Routing of samples through the current tree; see sample_routing.hpp.
#include "refine/sample_routing.hpp"

#include "refine/rebranch_adapter.hpp"

#include <deque>
#include <numeric>
#include <stdexcept>

using orvex::OrvexNode;

namespace rebranch
{

// Sends samples down the tree by the routing its nodes hold at the time of the call, either one
// sample to its leaf or whole lists level by level. computeNodeSamples gives the root every column
// of X and leaves the rest to rerouteSubtree, which also works alone after a routing changed. It
// reads the list of `top` without rebuilding it, so that list must already be right.
std::uint64_t walkToLeaf(const RebranchAdapter& adapter, std::uint64_t node, std::uint64_t sample)
{
    return orvex::walkToLeaf(adapter.nodes(), adapter.children(), node, *adapter.featureMatrix(),
                             sample, [](std::uint64_t, std::uint64_t, size_t) {
                                 throw std::runtime_error(
                                     "rebranch::walkToLeaf: routed partition out of range");
                             });
}

std::vector<std::uint64_t> rerouteSubtree(const std::vector<OrvexNode>& nodes,
                                          const std::vector<std::vector<std::uint64_t>>& children,
                                          std::uint64_t top, const arma::Mat<float>& X,
                                          NodeSamples& samples)
{
    const auto pastChildren = [](std::uint64_t, size_t) {
        throw std::runtime_error("rebranch::computeNodeSamples: routed partition out of range");
    };
    std::vector<std::uint64_t> below;
    // Breadth-first, so a node's list is complete, and in sample order, before it is routed.
    std::deque<std::uint64_t> queue{top};
    while (!queue.empty())
    {
        const std::uint64_t id = queue.front();
        queue.pop_front();
        const OrvexNode& node = nodes.at(id);
        // A leaf keeps the list its parent just filled; if `top` itself is a leaf, nothing changes
        // and the result is empty.
        if (node.isLeaf)
            continue;
        const std::vector<std::uint64_t>& kids = children.at(id);
        for (const std::uint64_t kid : kids)
            samples.at(kid).clear();
        // Appending in the parent's order keeps each list ascending: {0, 1, 2, 3} with 1 and 2
        // sent to the second child gives {0, 3} and {1, 2}. No child may be the node itself, or
        // push_back would grow the list being read.
        for (const std::uint64_t sample : samples.at(id))
            samples.at(orvex::childReached(node, kids, X, sample, pastChildren)).push_back(sample);
        queue.insert(queue.end(), kids.begin(), kids.end());
        below.insert(below.end(), kids.begin(), kids.end());
    }
    return below;
}

NodeSamples computeNodeSamples(const std::vector<OrvexNode>& nodes,
                               const std::vector<std::vector<std::uint64_t>>& children,
                               std::uint64_t root,
                               const arma::Mat<float>& X)
{
    NodeSamples samples(nodes.size());
    // Without nodes, samples.at(root) would throw std::out_of_range.
    if (nodes.empty())
        return samples;
    std::vector<std::uint64_t>& rootSamples = samples.at(root);
    rootSamples.resize(X.n_cols);
    std::iota(rootSamples.begin(), rootSamples.end(), std::uint64_t{0});
    rerouteSubtree(nodes, children, root, X, samples);
    return samples;
}

} // namespace rebranch
