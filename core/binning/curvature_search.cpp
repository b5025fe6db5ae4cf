// The dynamic programme behind searchCurvatureMerge (curvature_search.hpp).
//
// Under a concave trend a bin of rate r2 may follow bins of rates r0, r1 only if
// r2 - r1 <= r1 - r0 (convex: >=). The best continuation of a last bin [start, end) thus
// depends on the bin before it only through the bound d = r1 - r0, and it is the best of the
// next bins whose step r2 - r1 meets d. Ordered by their rate (ascending for concave,
// descending for convex), the next bins that meet a bound are a prefix of that order, so a
// state keeps the best continuation of every prefix: O(n) entries for a last bin, found in
// O(n) once the children are known, instead of a table over every previous bin. A child's
// entry is read at the bound its parent sets; walking the parents' starts in the order that
// loosens that bound moves one pointer through the child's order, so every state costs O(n).
#include "core/binning/curvature_search.hpp"

#include "core/binning/merge_states.hpp"
#include "core/binning/neighbour_rules.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

namespace binning
{
namespace
{

class CurvatureSearch
{
  public:
    CurvatureSearch(const CandidateBins& candidates, const MergeConstraints& limits,
                    Trend trend);
    std::optional<MergePath> run();

  private:
    /// Whether a next bin's step from the last bin's rate meets the bound the bin before sets.
    bool meets(double step, double bound) const
    {
        return concave_ ? step <= bound : step >= bound;
    }
    /// The bound after the first bin, which has no bin before it: every next bin meets it.
    double openBound() const
    {
        return concave_ ? std::numeric_limits<double>::infinity()
                        : -std::numeric_limits<double>::infinity();
    }
    /// How many next bins of the last bin's end, in their order, meet the bound.
    size_t allowedCount(size_t end, double middle, double bound) const;
    /// The best continuation of last bin [start, end) in this layer over the first `count`
    /// next bins of the order of end (count >= 1).
    Entry& prefixBest(size_t start, size_t end, size_t layer, size_t count);
    /// The continuation of last bin [start, end) under a bound: none, the end of the merge or
    /// the best allowed next bin.
    Entry continuation(size_t start, size_t end, size_t layer, double bound);
    void orderNexts(size_t end);
    void solveEnd(size_t end);
    MergePath trace(size_t firstEnd, double score);

    const CandidateBins& candidates_;
    const MergeConstraints& limits_;
    bool concave_;
    size_t n_;
    Layers layers_;
    /// order_[end]: the ends of the admissible bins [end, next), by rate.
    std::vector<std::vector<size_t>> order_;
    /// Where the prefix entries of [start, end) begin, by pair index.
    std::vector<size_t> base_;
    std::vector<Entry> entries_;
};

CurvatureSearch::CurvatureSearch(const CandidateBins& candidates, const MergeConstraints& limits,
                                 Trend trend)
    : candidates_(candidates), limits_(limits), concave_(trend == Trend::Concave),
      n_(candidates.fineCount()), layers_(limits, n_), order_(n_ + 1)
{
    if (!isCurvature(trend))
        throw std::invalid_argument("searchCurvatureMerge: the trend must be concave or convex");
    // A last bin ending at end has at most n - end next bins.
    base_.resize(candidates.pairCount() + 1);
    for (size_t end = 1; end <= n_; ++end)
        for (size_t start = 0; start < end; ++start)
        {
            const size_t pair = CandidateBins::pairIndex(start, end);
            base_.at(pair + 1) = base_.at(pair) + (n_ - end);
        }
    requireTableFits(n_, base_.back(), layers_.count());
    entries_.resize(base_.back() * layers_.count());
}

size_t CurvatureSearch::allowedCount(size_t end, double middle, double bound) const
{
    const std::vector<size_t>& order = order_.at(end);
    const auto first = std::partition_point(order.begin(), order.end(), [&](size_t next) {
        return meets(candidates_.bin(end, next).rate - middle, bound);
    });
    return static_cast<size_t>(first - order.begin());
}

Entry& CurvatureSearch::prefixBest(size_t start, size_t end, size_t layer, size_t count)
{
    const size_t width = n_ - end;
    if (count == 0 || count > width)
        throw std::out_of_range("searchCurvatureMerge: no prefix of " + std::to_string(count) +
                                " next bins");
    const size_t pair = CandidateBins::pairIndex(start, end);
    return entries_.at((base_.at(pair) + count - 1) * layers_.count() + layer);
}

Entry CurvatureSearch::continuation(size_t start, size_t end, size_t layer, double bound)
{
    if (end == n_)
        return layers_.complete(layer) ? Entry{0.0, 0, 0} : Entry{};
    const size_t count = allowedCount(end, candidates_.bin(start, end).rate, bound);
    return count == 0 ? Entry{} : prefixBest(start, end, layer, count);
}

void CurvatureSearch::orderNexts(size_t end)
{
    std::vector<size_t>& order = order_.at(end);
    for (size_t next = end + 1; next <= n_; ++next)
        if (candidates_.bin(end, next).admissible)
            order.push_back(next);
    // Stable, so that equal rates keep the smaller next first, as in the search's tie rule.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const double rateA = candidates_.bin(end, a).rate;
        const double rateB = candidates_.bin(end, b).rate;
        return concave_ ? rateA < rateB : rateA > rateB;
    });
}

void CurvatureSearch::solveEnd(size_t end)
{
    orderNexts(end);
    const std::vector<size_t>& order = order_.at(end);
    std::vector<size_t> starts;
    for (size_t start = 0; start < end; ++start)
        if (candidates_.bin(start, end).admissible)
            starts.push_back(start);
    // The bound a last bin [start, end) sets on [next, ...) is rate(end, next) - rate(start,
    // end): walked by descending rate for concave (ascending for convex) it only loosens.
    std::stable_sort(starts.begin(), starts.end(), [&](size_t a, size_t b) {
        const double rateA = candidates_.bin(a, end).rate;
        const double rateB = candidates_.bin(b, end).rate;
        return concave_ ? rateA > rateB : rateA < rateB;
    });
    // children[position in order][position in starts]: the child's best continuation.
    std::vector<Entry> children(order.size() * starts.size());
    for (size_t layer = 0; layer < layers_.count(); ++layer)
    {
        const size_t childLayer = layers_.after(layer);
        if (childLayer == layers_.count())
            continue;
        for (size_t position = 0; position < order.size(); ++position)
        {
            const size_t next = order.at(position);
            const double rate = candidates_.bin(end, next).rate;
            size_t allowed = 0;
            for (size_t s = 0; s < starts.size(); ++s)
            {
                Entry& child = children.at(position * starts.size() + s);
                if (next == n_)
                {
                    child = layers_.complete(childLayer) ? Entry{0.0, 0, 0} : Entry{};
                    continue;
                }
                const double bound = rate - candidates_.bin(starts.at(s), end).rate;
                const std::vector<size_t>& grandchildren = order_.at(next);
                while (allowed < grandchildren.size() &&
                       meets(candidates_.bin(next, grandchildren.at(allowed)).rate - rate, bound))
                    ++allowed;
                child = allowed == 0 ? Entry{} : prefixBest(end, next, childLayer, allowed);
            }
        }
        for (size_t s = 0; s < starts.size(); ++s)
        {
            const CandidateBin& last = candidates_.bin(starts.at(s), end);
            Entry best;
            for (size_t position = 0; position < order.size(); ++position)
            {
                const size_t next = order.at(position);
                const CandidateBin& following = candidates_.bin(end, next);
                const Entry& child = children.at(position * starts.size() + s);
                if (child.bins >= 0 &&
                    neighboursDiffer(last, following, limits_, candidates_.kind()))
                {
                    const double score = following.score + child.score;
                    const bool wins = better(score, child.bins + 1, best) ||
                                      (score == best.score && child.bins + 1 == best.bins &&
                                       next < static_cast<size_t>(best.next));
                    if (wins)
                        best = Entry{score, child.bins + 1, static_cast<std::int32_t>(next)};
                }
                prefixBest(starts.at(s), end, layer, position + 1) = best;
            }
        }
    }
}

std::optional<MergePath> CurvatureSearch::run()
{
    for (size_t end = n_ - 1; end >= 1; --end)
        solveEnd(end);
    const double open = openBound();
    const auto first =
        bestFirstBin(candidates_, [&](size_t end) { return continuation(0, end, 0, open); });
    if (!first)
        return std::nullopt;
    return trace(first->first, first->second);
}

/// Follows the stored choices from the first bin to the last.
MergePath CurvatureSearch::trace(size_t firstEnd, double score)
{
    size_t layer = 0;
    double bound = openBound();
    return followMerge(firstEnd, score, n_, [&](size_t start, size_t end) {
        const size_t next = static_cast<size_t>(continuation(start, end, layer, bound).next);
        if (next <= end)
            return end;
        bound = candidates_.bin(end, next).rate - candidates_.bin(start, end).rate;
        layer = layers_.after(layer);
        return next;
    });
}

} // namespace

std::optional<MergePath> searchCurvatureMerge(const CandidateBins& candidates,
                                              const MergeConstraints& limits, Trend trend)
{
    return CurvatureSearch(candidates, limits, trend).run();
}

} // namespace binning
