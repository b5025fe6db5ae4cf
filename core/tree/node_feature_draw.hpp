// The features a node may route on when growth draws them at random, node by node: a node's draw
// follows from the tree's seed and the node's id alone, so the tree does not depend on the order
// in which nodes are split nor on the number of threads that search them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace orvex
{

/// Random feature candidates per node; off (every feature a candidate) when perNode is 0.
struct NodeFeatureDraw
{
    std::uint64_t perNode = 0; ///< candidates drawn per node; 0 or at least numFeatures: all
    std::uint64_t seed = 0;
};

/// A node's features, each list in increasing order: the drawn candidates, and the others, which
/// the node tries only when no candidate splits it (as scikit-learn's trees keep searching past
/// max_features until a split is found). Every feature is a candidate when the draw is off.
struct NodeFeatures
{
    std::vector<std::uint64_t> candidates;
    std::vector<std::uint64_t> fallback;
};

/// The node's features in a random order of its own, or in increasing order when the draw is off.
std::vector<std::uint64_t> drawOrder(const NodeFeatureDraw& draw, std::uint64_t nodeId,
                                     std::uint64_t numFeatures);

/// The node's candidates: the first draw.perNode features of its draw order that vary among its
/// samples, so that, as in scikit-learn's trees, a feature constant in the node does not use up
/// a draw; the other varying features are the fallback. varies(f) tells whether feature f
/// varies; it is not called when the draw is off.
template <typename Varies>
NodeFeatures nodeFeatures(const NodeFeatureDraw& draw, std::uint64_t nodeId,
                          std::uint64_t numFeatures, Varies varies)
{
    std::vector<std::uint64_t> order = drawOrder(draw, nodeId, numFeatures);
    if (draw.perNode == 0 || draw.perNode >= numFeatures)
        return {std::move(order), {}};
    NodeFeatures features;
    for (const std::uint64_t f : order)
        if (varies(f))
            (features.candidates.size() < draw.perNode ? features.candidates : features.fallback)
                .push_back(f);
    std::sort(features.candidates.begin(), features.candidates.end());
    std::sort(features.fallback.begin(), features.fallback.end());
    return features;
}

} // namespace orvex
