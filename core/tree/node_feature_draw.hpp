// The features a node may route on when growth draws them at random, node by node: a node's draw
// follows from the tree's seed and the node's id alone, so the tree does not depend on the order
// in which nodes are split nor on the number of threads that search them.
#pragma once

#include <cstdint>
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

NodeFeatures nodeFeatures(const NodeFeatureDraw& draw, std::uint64_t nodeId,
                          std::uint64_t numFeatures);

} // namespace orvex
