// The exact search for the best merge under a concave or convex trend, whose rule joins three
// neighbouring bins: see curvature_search.cpp for its states.
#pragma once

#include "core/binning/candidate_bins.hpp"
#include "core/binning/merge_search.hpp"

#include <optional>

namespace binning
{

/// searchMerge (merge_search.hpp) for trend Concave or Convex, with the same result, ties
/// included, in O(n^3 L) time and memory for n fine bins and L bin-count layers.
std::optional<MergePath> searchCurvatureMerge(const CandidateBins& candidates,
                                              const MergeConstraints& limits, Trend trend);

} // namespace binning
