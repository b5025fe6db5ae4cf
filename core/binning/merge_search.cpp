// The dynamic programme behind searchMerge (merge_search.hpp).
//
// A state is the last bin placed so far, [start, end), with the bins placed up to it counted in
// a layer and the phase of a peak or valley. Its value is the best score of the bins that cover end .. n from there, so states are solved
// from the last fine bin back to the first, and the first bin is chosen last. Trying the next
// bin's end in ascending order and keeping only strict improvements gives the smallest cuts
// among ties.
#include "core/binning/merge_search.hpp"

#include "core/binning/curvature_search.hpp"
#include "core/binning/merge_states.hpp"
#include "core/binning/neighbour_rules.hpp"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace binning
{
namespace
{

class Search
{
  public:
    Search(const CandidateBins& candidates, const MergeConstraints& limits, Trend trend);
    std::optional<MergePath> run();

  private:
    static size_t stateIndex(size_t start, size_t end)
    {
        return CandidateBins::pairIndex(start, end);
    }
    Entry& entry(size_t state, size_t layer, Phase phase);
    void solveEnd(size_t end);
    void extend(size_t start, size_t end, size_t next);
    MergePath trace(size_t firstEnd, double score);

    const CandidateBins& candidates_;
    const MergeConstraints& limits_;
    Trend trend_;
    size_t n_;
    Layers layers_;
    size_t phases_;
    std::vector<Entry> entries_;
};

Search::Search(const CandidateBins& candidates, const MergeConstraints& limits, Trend trend)
    : candidates_(candidates), limits_(limits), trend_(trend), n_(candidates.fineCount()),
      layers_(limits, n_), phases_(phaseCount(trend))
{
    const size_t perState = layers_.count() * phases_;
    requireTableFits(n_, candidates.pairCount(), perState);
    entries_.resize(candidates.pairCount() * perState);
}

Entry& Search::entry(size_t state, size_t layer, Phase phase)
{
    return entries_.at((state * layers_.count() + layer) * phases_ + static_cast<size_t>(phase));
}

void Search::solveEnd(size_t end)
{
    for (size_t start = 0; start < end; ++start)
    {
        if (!candidates_.bin(start, end).admissible)
            continue;
        if (end == n_)
        {
            for (size_t layer = 0; layer < layers_.count(); ++layer)
                for (size_t phase = 0; phase < phases_; ++phase)
                    if (layers_.complete(layer))
                        entry(stateIndex(start, end), layer, static_cast<Phase>(phase)) =
                            Entry{0.0, 0, 0};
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
    const size_t state = stateIndex(start, end);
    const size_t child = stateIndex(end, next);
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

std::optional<MergePath> Search::run()
{
    for (size_t end = n_; end >= 1; --end)
        solveEnd(end);
    const auto first = bestFirstBin(candidates_, [this](size_t end) {
        return entry(stateIndex(0, end), 0, firstPhase(trend_));
    });
    if (!first)
        return std::nullopt;
    return trace(first->first, first->second);
}

/// Follows the stored choices from the first bin to the last.
MergePath Search::trace(size_t firstEnd, double score)
{
    size_t layer = 0;
    Phase phase = firstPhase(trend_);
    return followMerge(firstEnd, score, n_, [&](size_t start, size_t end) {
        const size_t next =
            static_cast<size_t>(entry(stateIndex(start, end), layer, phase).next);
        const auto nextPhase = stepPhase(trend_, phase, candidates_.bin(start, end).rate,
                                         candidates_.bin(end, next).rate);
        if (!nextPhase)
            return end; // no continuation: followMerge refuses it
        layer = layers_.after(layer);
        phase = *nextPhase;
        return next;
    });
}

} // namespace

std::optional<MergePath> searchMerge(const CandidateBins& candidates,
                                     const MergeConstraints& limits, Trend trend)
{
    if (trend == Trend::Auto || trend == Trend::AutoAscDesc)
        throw std::invalid_argument("searchMerge: resolve an automatic trend first");
    if (isCurvature(trend))
        return searchCurvatureMerge(candidates, limits, trend);
    return Search(candidates, limits, trend).run();
}

} // namespace binning
