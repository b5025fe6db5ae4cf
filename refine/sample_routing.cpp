// Routing of samples through the current tree; see sample_routing.hpp.
#include "refine/sample_routing.hpp"

#include "refine/rebranch_adapter.hpp"

#include <deque>
#include <numeric>
#include <stdexcept>

namespace rebranch
{

std::uint64_t routeSample(const OrvexNode& node, const arma::Mat<float>& X, std::uint64_t sample)
{
    // One buffer per thread: routing is the innermost loop of a sweep and should not allocate.
    thread_local std::vector<float> values;
    node.gatherRoutingFeatureValues(X, sample, values);
    return node.routeToPartition(values);
}

std::uint64_t walkToLeaf(const RebranchAdapter& adapter, std::uint64_t node, std::uint64_t sample)
{
    const std::vector<OrvexNode>& nodes = adapter.nodes();
    const auto& children = adapter.children();
    const arma::Mat<float>& X = *adapter.featureMatrix();
    while (!nodes.at(node).isLeaf)
    {
        const std::uint64_t partition = routeSample(nodes.at(node), X, sample);
        const std::vector<std::uint64_t>& kids = children.at(node);
        if (partition >= kids.size())
            throw std::runtime_error("rebranch::walkToLeaf: routed partition out of range");
        node = kids.at(partition);
    }
    return node;
}

std::vector<std::uint64_t> rerouteSubtree(const std::vector<OrvexNode>& nodes,
                                          const std::vector<std::vector<std::uint64_t>>& children,
                                          std::uint64_t top, const arma::Mat<float>& X,
                                          NodeSamples& samples)
{
    std::vector<std::uint64_t> below;
    // Breadth-first, so a node's list is complete, and in sample order, before it is routed.
    std::deque<std::uint64_t> queue{top};
    while (!queue.empty())
    {
        const std::uint64_t id = queue.front();
        queue.pop_front();
        const OrvexNode& node = nodes.at(id);
        if (node.isLeaf)
            continue;
        const std::vector<std::uint64_t>& kids = children.at(id);
        for (const std::uint64_t kid : kids)
            samples.at(kid).clear();
        for (const std::uint64_t sample : samples.at(id))
        {
            const std::uint64_t partition = routeSample(node, X, sample);
            if (partition >= kids.size())
                throw std::runtime_error(
                    "rebranch::computeNodeSamples: routed partition out of range");
            samples.at(kids.at(partition)).push_back(sample);
        }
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
    if (nodes.empty())
        return samples;
    std::vector<std::uint64_t>& rootSamples = samples.at(root);
    rootSamples.resize(X.n_cols);
    std::iota(rootSamples.begin(), rootSamples.end(), std::uint64_t{0});
    rerouteSubtree(nodes, children, root, X, samples);
    return samples;
}

} // namespace rebranch
