// The limits a discretizer grows its binning tree under, as one object: the bindings and the
// interfaces' Train take them one by one, and everything below passes this.
#pragma once

#include <cstddef>

namespace discretize
{

/// Growth limits of one discretizer's binning tree.
struct GrowthLimits
{
    size_t minLeafSize = 1;    ///< fewest training samples in a regular bin
    double minGainSplit = 1e-7; ///< smallest gain that splits a bin
    size_t maxDepth = 0;       ///< depth of the binning tree; 0 means no limit
    size_t maxLeafNodes = 0;   ///< regular bins; 0 means no limit
};

} // namespace discretize
