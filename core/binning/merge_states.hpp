// What the dynamic programmes of merge_search.cpp and curvature_search.cpp share: the best
// continuation a state stores, the layers that count the bins placed so far, the choice of the
// first bin and the walk along the stored choices.
#pragma once

#include "core/binning/candidate_bins.hpp"
#include "core/binning/merge_problem.hpp"
#include "core/binning/merge_search.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace binning
{

/// The largest table a search allocates (512 MiB): larger problems are refused, not swapped.
constexpr size_t kMaxEntries = size_t{1} << 25;

/// Refuses a search of n fine bins that would keep states x perState entries.
inline void requireTableFits(size_t n, size_t states, size_t perState)
{
    if (states > kMaxEntries / perState)
        throw std::invalid_argument(
            "optimal_merge: " + std::to_string(n) +
            " fine bins are too many for these constraints (the search would keep " +
            std::to_string(states) + " x " + std::to_string(perState) +
            " states); use fewer fine bins or a smaller max_n_bins");
}

/// The best continuation of a state: its score, its number of further bins (-1: none exists)
/// and the end of the next bin.
struct Entry
{
    double score = 0.0;
    std::int32_t bins = -1;
    std::int32_t next = 0;
};

/// Whether a continuation of this score and bin count beats the current one: the larger score,
/// then the fewer bins. Equal ones keep the current, which the searches try first.
inline bool better(double score, std::int32_t bins, const Entry& current)
{
    return current.bins < 0 || score > current.score ||
           (score == current.score && bins < current.bins);
}

/// The end of the best first bin [0, end) and the total score of its merge, given the best
/// continuation of every admissible first bin (continuationOf(end), bins < 0 where none
/// exists); ties go to fewer bins, then to the smaller end. Nothing when no merge exists.
template <typename ContinuationOf>
std::optional<std::pair<size_t, double>> bestFirstBin(const CandidateBins& candidates,
                                                      ContinuationOf continuationOf)
{
    Entry best;
    size_t firstEnd = 0;
    for (size_t end = 1; end <= candidates.fineCount(); ++end)
    {
        const CandidateBin& first = candidates.bin(0, end);
        if (!first.admissible)
            continue;
        const Entry continuation = continuationOf(end);
        if (continuation.bins < 0)
            continue;
        const double score = first.score + continuation.score;
        if (better(score, continuation.bins + 1, best))
        {
            best = Entry{score, continuation.bins + 1, 0};
            firstEnd = end;
        }
    }
    if (best.bins < 0)
        return std::nullopt;
    return std::make_pair(firstEnd, best.score);
}

/// The merge that starts with the bin [0, firstEnd) and goes on with the bin that
/// nextEnd(start, end) gives after each [start, end) (nextEnd carries the search's own state
/// along), up to the last of n fine bins; score is its total.
template <typename NextEnd>
MergePath followMerge(size_t firstEnd, double score, size_t n, NextEnd nextEnd)
{
    MergePath path{{}, score};
    size_t start = 0;
    size_t end = firstEnd;
    while (end < n)
    {
        const size_t next = nextEnd(start, end);
        if (next <= end)
            throw std::runtime_error("searchMerge: the stored merge does not continue");
        path.cuts.push_back(end);
        start = end;
        end = next;
    }
    return path;
}

/// Bins placed so far, counted exactly up to maxBins, or up to minBins and then saturating.
class Layers
{
  public:
    /// No merge of n fine bins has more than n bins, so no more layers are kept.
    Layers(const MergeConstraints& limits, size_t n)
        : minBins_(limits.minBins), exact_(limits.maxBins.has_value()),
          count_(std::min(exact_ ? *limits.maxBins : std::max<size_t>(limits.minBins, 1), n))
    {
    }
    size_t count() const { return count_; }
    /// The layer after one more bin; count() when that exceeds maxBins.
    size_t after(size_t layer) const
    {
        if (layer + 1 < count_)
            return layer + 1;
        return exact_ ? count_ : layer;
    }
    /// Whether a merge may end with layer + 1 bins.
    bool complete(size_t layer) const { return layer + 1 >= minBins_; }

  private:
    size_t minBins_;
    bool exact_;
    size_t count_;
};

} // namespace binning
