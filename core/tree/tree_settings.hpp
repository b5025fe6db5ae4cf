// The growth limits of an orvex tree itself, as fit reads them; the limits of its routing
// discretizers are the model's DiscretizerParams (orvex_tree_model.hpp).
#pragma once

#include "core/tree/node_feature_draw.hpp"

#include <cstdint>

namespace orvex
{

/// Growth limits of the tree itself; the routing limits live in the model's discretizerParams.
struct OrvexTreeSettings
{
    std::uint64_t maxDepth = 0;        ///< 0 means no limit
    std::uint64_t minSamplesSplit = 2; ///< fewest samples a node needs to be split
    double minImpurityDecrease = 0.0;  ///< least weighted impurity decrease, as a share of all weight
    std::uint64_t maxLeafNodes = 0;    ///< most leaves, grown best-first; 0 means no limit
    std::uint64_t numFeatures = 0;     ///< features seen by fit; 0 for a hand-built tree
    NodeFeatureDraw featureDraw;       ///< features each node may route on; off by default
};

} // namespace orvex
