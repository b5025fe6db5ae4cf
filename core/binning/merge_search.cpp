// The dynamic programme behind searchMerge (merge_search.hpp).
//
// A state is the last bin placed so far, [start, end), with the bins placed up to it counted in
// a layer, the phase of a peak or valley and, for a curvature, the start of the bin before it.
// Its value is the best score of the bins that cover end .. n from there, so states are solved
// from the last fine bin back to the first, and the first bin is chosen last. Trying the next
// bin's end in ascending order and keeping only strict improvements gives the smallest cuts
// among ties.
#include "core/binning/merge_search.hpp"

#include "core/binning/neighbour_rules.hpp"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace binning
{
namespace
{

/// The largest table the search allocates (512 MiB): larger problems are refused, not swapped.
constexpr size_t kMaxEntries = size_t{1} << 25;

/// The best continuation of a state: its score, its number of further bins (-1: none exists)
/// and the end of the next bin.
struct Entry
{
    double score = 0.0;
    std::int32_t bins = -1;
    std::int32_t next = 0;
};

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

class Search
{
  public:
    Search(const CandidateBins& candidates, const MergeConstraints& limits, Trend trend);
    std::optional<MergePath> run();

  private:
    /// Number of previous-bin starts a state with last bin [start, end) distinguishes.
    size_t previousCount(size_t start) const { return curvature_ && start > 0 ? start : 1; }
    size_t stateIndex(size_t previous, size_t start, size_t end) const;
    Entry& entry(size_t state, size_t layer, Phase phase);
    void solveEnd(size_t end);
    void extend(size_t start, size_t end, size_t next);
    bool better(double score, std::int32_t bins, const Entry& current) const;
    MergePath trace(size_t firstEnd, double score);

    const CandidateBins& candidates_;
    const MergeConstraints& limits_;
    Trend trend_;
    bool curvature_;
    size_t n_;
    Layers layers_;
    size_t phases_;
    std::vector<size_t> stateBase_;
    std::vector<Entry> entries_;
};

Search::Search(const CandidateBins& candidates, const MergeConstraints& limits, Trend trend)
    : candidates_(candidates), limits_(limits), trend_(trend), curvature_(isCurvature(trend)),
      n_(candidates.fineCount()), layers_(limits, n_), phases_(phaseCount(trend))
{
    stateBase_.resize(candidates.pairCount() + 1);
    for (size_t end = 1; end <= n_; ++end)
        for (size_t start = 0; start < end; ++start)
        {
            const size_t pair = CandidateBins::pairIndex(start, end);
            stateBase_.at(pair + 1) = stateBase_.at(pair) + previousCount(start);
        }
    const size_t perState = layers_.count() * phases_;
    if (stateBase_.back() > kMaxEntries / perState)
        throw std::invalid_argument(
            "optimal_merge: " + std::to_string(n_) +
            " fine bins are too many for these constraints (the search would keep " +
            std::to_string(stateBase_.back()) + " x " + std::to_string(perState) +
            " states); use fewer fine bins or a smaller max_n_bins");
    entries_.resize(stateBase_.back() * perState);
}

size_t Search::stateIndex(size_t previous, size_t start, size_t end) const
{
    return stateBase_.at(CandidateBins::pairIndex(start, end)) + (curvature_ ? previous : 0);
}

Entry& Search::entry(size_t state, size_t layer, Phase phase)
{
    return entries_.at((state * layers_.count() + layer) * phases_ + static_cast<size_t>(phase));
}

bool Search::better(double score, std::int32_t bins, const Entry& current) const
{
    return current.bins < 0 || score > current.score ||
           (score == current.score && bins < current.bins);
}

void Search::solveEnd(size_t end)
{
    for (size_t start = 0; start < end; ++start)
    {
        if (!candidates_.bin(start, end).admissible)
            continue;
        if (end == n_)
        {
            for (size_t previous = 0; previous < previousCount(start); ++previous)
                for (size_t layer = 0; layer < layers_.count(); ++layer)
                    for (size_t phase = 0; phase < phases_; ++phase)
                        if (layers_.complete(layer))
                            entry(stateIndex(previous, start, end), layer,
                                  static_cast<Phase>(phase)) = Entry{0.0, 0, 0};
            continue;
        }
        for (size_t next = end + 1; next <= n_; ++next)
            extend(start, end, next);
    }
}

/// Offers the bin [end, next) as the continuation of every state whose last bin is
/// [start, end).
void Search::extend(size_t start, size_t end, size_t next)
{
    const CandidateBin& last = candidates_.bin(start, end);
    const CandidateBin& following = candidates_.bin(end, next);
    if (!following.admissible || !neighboursDiffer(last, following, limits_, candidates_.kind()))
        return;
    for (size_t previous = 0; previous < previousCount(start); ++previous)
    {
        if (curvature_ && start > 0 &&
            !curvatureAllowed(trend_, candidates_.bin(previous, start).rate, last.rate,
                              following.rate))
            continue;
        const size_t state = stateIndex(previous, start, end);
        const size_t child = stateIndex(start, end, next);
        for (size_t layer = 0; layer < layers_.count(); ++layer)
        {
            const size_t childLayer = layers_.after(layer);
            if (childLayer == layers_.count())
                continue;
            for (size_t phase = 0; phase < phases_; ++phase)
            {
                const auto childPhase =
                    stepPhase(trend_, static_cast<Phase>(phase), last.rate, following.rate);
                if (!childPhase)
                    continue;
                const Entry& continuation = entry(child, childLayer, *childPhase);
                if (continuation.bins < 0)
                    continue;
                const double score = following.score + continuation.score;
                Entry& current = entry(state, layer, static_cast<Phase>(phase));
                if (better(score, continuation.bins + 1, current))
                    current = Entry{score, continuation.bins + 1, static_cast<std::int32_t>(next)};
            }
        }
    }
}

std::optional<MergePath> Search::run()
{
    for (size_t end = n_; end >= 1; --end)
        solveEnd(end);
    Entry best;
    size_t firstEnd = 0;
    for (size_t end = 1; end <= n_; ++end)
    {
        const CandidateBin& first = candidates_.bin(0, end);
        if (!first.admissible)
            continue;
        const Entry& continuation = entry(stateIndex(0, 0, end), 0, firstPhase(trend_));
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
    return trace(firstEnd, best.score);
}

/// Follows the stored choices from the first bin to the last.
MergePath Search::trace(size_t firstEnd, double score)
{
    MergePath path{{}, score};
    size_t previous = 0;
    size_t start = 0;
    size_t end = firstEnd;
    size_t layer = 0;
    Phase phase = firstPhase(trend_);
    while (end < n_)
    {
        const size_t next =
            static_cast<size_t>(entry(stateIndex(previous, start, end), layer, phase).next);
        const auto nextPhase = stepPhase(trend_, phase, candidates_.bin(start, end).rate,
                                         candidates_.bin(end, next).rate);
        if (!nextPhase || next <= end)
            throw std::runtime_error("searchMerge: the stored merge does not continue");
        path.cuts.push_back(end);
        layer = layers_.after(layer);
        phase = *nextPhase;
        previous = start;
        start = end;
        end = next;
    }
    return path;
}

} // namespace

std::optional<MergePath> searchMerge(const CandidateBins& candidates,
                                     const MergeConstraints& limits, Trend trend)
{
    if (trend == Trend::Auto || trend == Trend::AutoAscDesc)
        throw std::invalid_argument("searchMerge: resolve an automatic trend first");
    return Search(candidates, limits, trend).run();
}

} // namespace binning
