// The exact search for the best contiguous merge of fine bins under one trend (never Auto):
// dynamic programming from the last fine bin to the first. See merge_search.cpp for the states.
#pragma once

#include "core/binning/candidate_bins.hpp"
#include "core/binning/merge_problem.hpp"

#include <optional>
#include <vector>

namespace binning
{

/// A merge found by the search: its cuts (as in MergeResult) and the total score of its bins.
struct MergePath
{
    std::vector<size_t> cuts;
    double score = 0.0;
};

/// The merge of the candidates' fine bins into admissible bins that maximises the total score,
/// with between minBins and maxBins bins and every neighbouring pair (or triple) meeting the
/// trend, minRateDiff and maxPValue; nothing when no merge does.
/// Ties: the fewer bins, then the lexicographically smallest cut list. Exact ties are those of
/// the totals as the search sums them, last bin first.
/// Cost: O(n^3 L P) time and O(n^2 L P) memory for n fine bins, L the bin-count layers
/// (maxBins when set, else minBins, at least 1) and P the phases (2 for a peak or valley, else
/// 1); a concave or convex trend (curvature_search.hpp) O(n^3 L) time and memory.
std::optional<MergePath> searchMerge(const CandidateBins& candidates,
                                     const MergeConstraints& limits, Trend trend);

} // namespace binning
