// What the dynamic programmes of merge_search.cpp and curvature_search.cpp store per state: the
// best continuation, and the layers that count the bins placed so far.
#pragma once

#include "core/binning/merge_problem.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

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
