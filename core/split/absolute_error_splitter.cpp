// Weighted-median leaf values and mean-absolute-deviation impurities, read from a wavelet tree.
#include "core/split/absolute_error_splitter.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace split
{

namespace
{

// Wavelet-tree positions are 32-bit signed ints, so position n - 1 and the prefix index n must fit.
constexpr size_t kMaxWaveletPositions = size_t(1) << 31;

// Groups of at most this many cuts are scored without looking for a bound first.
constexpr size_t kDirectCuts = 16;

// Nodes of at most this many samples rank their cuts by a LeastDeviationScan, which costs a sort
// and a few sorted-list steps per sample; larger nodes look for groups of cuts that cannot win,
// where the queries for the groups' bounds cost less than a sort of all their samples.
constexpr size_t kMaxScannedSamples = 16384;

// A scan also needs at least one admissible cut per this many samples: a query costs about as
// much as scanning a few samples, and a node with few cuts (a feature of few distinct values)
// scores them, or bounds groups of them, with fewer queries than its samples would take to scan.
constexpr size_t kMaxScannedSamplesPerCut = 4;

// Larger groups are cut into groups of about their square root, but no fewer cuts than this.
// Every such group is then smaller than the one it came from, so the recursion ends.
constexpr size_t kMinGroupSize = 4;
static_assert(kMinGroupSize <= kDirectCuts, "a group must be smaller than the one it splits");

/// The lowest set bit of a positive finite w: the coarsest binary step w is a multiple of.
double lowestBit(double w)
{
    int exponent = 0;
    const double mantissa = std::frexp(w, &exponent);
    const auto digits = static_cast<std::uint64_t>(std::ldexp(mantissa, 53));
    return std::ldexp(1.0, exponent - 53 + __builtin_ctzll(digits));
}

/// The targets, once their count is known to fit the wavelet tree.
const arma::Row<float>& checkedTargets(const arma::Row<float>& targets)
{
    AbsoluteErrorSplitter::checkWaveletPositions(targets.n_elem);
    return targets;
}

} // namespace

void AbsoluteErrorSplitter::checkWaveletPositions(size_t n, const char* operation)
{
    if (n >= kMaxWaveletPositions)
        throw std::invalid_argument(
            std::string(operation) + ": " + std::to_string(n) +
            " samples, but the absolute-error criterion addresses samples with 32-bit positions"
            " and allows at most " + std::to_string(kMaxWaveletPositions - 1));
}

AbsoluteErrorSplitter::AbsoluteErrorSplitter(const arma::Row<float>& values,
                                             const arma::Row<float>& weights,
                                             const arma::Row<float>& targets)
    : Splitter(values, weights, 0),
      targets(targets),
      waveletTree(checkedTargets(targets), weights)
{
    // The pruning bounds (see findBestSplit) need non-negative finite weights and finite
    // targets, and weights whose every partial sum is exact: multiples of one binary step
    // adding up to less than 2^52 steps, as unit and integer weights are. Then every weight
    // the wavelet tree compares is exact, so each query finds the exact weighted median (or a
    // midpoint within the 1e-12 tolerance of an exact half), and only the sums of w * y round.
    // Each at-most sum of w * y is off by at most eps * runningSumMagnitude of the tree, plus
    // 33 * 34 / 2 * eps * sum |w * y| for its own additions of up to 33 differences; a computed
    // cost combines three of them, plus products and sums that round by a few
    // eps * (sum |w * y| + totalWeight * maxAbsTarget), and the tolerance can leave the midpoint
    // off the least-deviation point by 4e-12 * maxAbsTarget. A bound adds four such errors and
    // two such misses; the constants below leave more than three times that room.
    double sumAbsWeightedTarget = 0.0;
    double maxAbsTarget = 0.0;
    double finestStep = std::numeric_limits<double>::infinity();
    bool boundHolds = weights.n_elem == targets.n_elem;
    for (size_t i = 0; boundHolds && i < targets.n_elem; ++i)
    {
        const double w = weights(i);
        const double y = targets(i);
        boundHolds = std::isfinite(w) && w >= 0.0 && std::isfinite(y);
        if (w > 0.0)
            finestStep = std::min(finestStep, lowestBit(w));
        sumAbsWeightedTarget += std::fabs(w * y);
        maxAbsTarget = std::max(maxAbsTarget, std::fabs(y));
    }
    // The splitter's running sum of the weights, exact whenever the bound is used.
    const double totalWeight = cumulativeWeights.back();
    const double eps = std::numeric_limits<double>::epsilon();
    const double costError = 10.0 * eps * waveletTree.runningSumMagnitude +
                             6000.0 * eps * sumAbsWeightedTarget +
                             100.0 * eps * totalWeight * maxAbsTarget +
                             1e-10 * (maxAbsTarget + 1.0);
    pruneMargin = 8.0 * costError;
    canPrune = boundHolds && totalWeight < std::ldexp(finestStep, 52) &&
               std::isfinite(pruneMargin);

    for (ScoredSides* sides : {&leftSides, &rightSides})
    {
        sides->impurity.assign(targets.n_elem + 1, 0.0);
        sides->median.assign(targets.n_elem + 1, 0.0);
        sides->key.assign(targets.n_elem + 1, kNoRange);
    }
    childMedian.assign(targets.n_elem, 0.0f);
    childMedianEnd.assign(targets.n_elem, kNoRange);
}

// Pruning. The least-deviation sum of a side, the minimum over m of the sum of w * |y - m| over
// its samples, never shrinks when the side gains samples, since weights are non-negative. Between
// two admissible cuts a <= b, the left side of any cut holds at least the left side of a, and the
// right side at least the right side of b, so no cut in between scores above
// -(left cost at a + right cost at b), up to the rounding of the computed costs (pruneMargin).
// A group whose bound stays below the score of a cut already scored cannot hold a cut of the
// highest score, and dropping it changes neither that score nor which cut first reaches it: the
// remaining cuts, scored in order by the generic rule, give exactly the generic choice. Nodes
// small enough to scan drop cuts by estimates instead (see keepCutsNearEstimatedBest).
bool AbsoluteErrorSplitter::findBestSplit(UnivariateSplitCandidate& c, size_t minLeafSize)
{
    searchStart = c.start;
    searchEnd = c.end;
    const bool found = canPrune ? findBestSplitPruned(c, minLeafSize)
                                : Splitter::findBestSplit(c, minLeafSize);
    if (found)
        rememberChildMedians(c);
    searchStart = kNoRange;
    searchEnd = kNoRange;
    return found;
}

bool AbsoluteErrorSplitter::findBestSplitPruned(UnivariateSplitCandidate& c, size_t minLeafSize)
{
    cuts.clear();
    if (!forEachAdmissibleCut(*this, c, minLeafSize, [this](size_t i) { cuts.push_back(i); }))
        return false;
    cutsThatMayWin.clear();
    if (!keepCutsNearEstimatedBest(c))
    {
        double best = -std::numeric_limits<double>::infinity();
        keepCutsThatMayWin(c, 0, cuts.size(), best);
    }
    CutSearch search;
    for (const size_t i : cutsThatMayWin)
        considerCut(*this, c, i, search);
    return finishSearch(c, search);
}

// The scan's cost of a side is within scanError (its errorBound) of the side's least deviation,
// so an estimated score is within 2 * scanError of the cut's true score, minus the sum of the
// least deviations of its sides; a computed score is within 2 * costError of it (see the
// constructor). So if cut i's estimate lies more than pruneMargin + 4 * scanError below the best
// estimate, that of cut j, then
//   score(i) <= estimate(i) + 2 * scanError + 2 * costError < estimate(j) - pruneMargin
//            - 2 * scanError + 2 * costError <= score(j) - pruneMargin + 4 * costError < score(j),
// since pruneMargin is 8 * costError: cut i cannot score highest, and dropping it changes neither
// the highest score nor which cut first reaches it.
bool AbsoluteErrorSplitter::keepCutsNearEstimatedBest(const UnivariateSplitCandidate& c)
{
    const size_t count = c.end - c.start + 1;
    if (count > kMaxScannedSamples || count > kMaxScannedSamplesPerCut * cuts.size() ||
        c.end >= targets.n_elem || c.end >= weights.n_elem ||
        !deviationScan.scan(targets.memptr() + c.start, weights.memptr() + c.start, count))
        return false;
    const auto estimate = [&](size_t i) {
        return -(deviationScan.prefixCost(i - c.start) + deviationScan.suffixCost(c.end + 1 - i));
    };
    double best = -std::numeric_limits<double>::infinity();
    for (const size_t i : cuts)
        best = std::max(best, estimate(i));
    const double lowest = best - (pruneMargin + 4.0 * deviationScan.errorBound());
    for (const size_t i : cuts)
        if (!(estimate(i) < lowest))
            cutsThatMayWin.push_back(i);
    return true;
}

void AbsoluteErrorSplitter::keepCutsThatMayWin(const UnivariateSplitCandidate& c,
                                               size_t first,
                                               size_t last,
                                               double& best)
{
    const size_t count = last - first;
    if (count <= kDirectCuts)
    {
        cutsThatMayWin.insert(cutsThatMayWin.end(), cuts.begin() + static_cast<std::ptrdiff_t>(first),
                              cuts.begin() + static_cast<std::ptrdiff_t>(last));
        return;
    }
    // About sqrt(count) groups of sqrt(count) cuts: three range queries per group find its
    // bound, and only the groups that may win are looked into.
    const auto root = static_cast<size_t>(std::sqrt(static_cast<double>(count)));
    const size_t groupSize = std::max(kMinGroupSize, root);
    // This call's groups sit above those of the calls it is nested in.
    const size_t base = groups.size();
    for (size_t g = first; g < last; g += groupSize)
    {
        const size_t end = std::min(g + groupSize, last);
        const size_t a = cuts.at(g);
        const size_t b = cuts.at(end - 1);
        const double leftWeight = rangeWeight(c.start, a - 1);
        const double leftImpurity = impurity({}, c.start, a - 1);
        const double rightWeight = rangeWeight(a, c.end);
        const double rightImpurity = impurity({}, a, c.end);
        best = std::max(best, cutScore(leftWeight, leftImpurity, rightWeight, rightImpurity));
        const double rightCostAtB =
            b == a ? rightWeight * rightImpurity : rangeWeight(b, c.end) * impurity({}, b, c.end);
        groups.push_back({g, end, -(leftImpurity * leftWeight + rightCostAtB) + pruneMargin});
    }
    const size_t top = groups.size();
    for (size_t g = base; g < top; ++g)
    {
        // By value: the nested call appends to groups, which may move them.
        const Group group = groups[g];
        if (!(group.bound < best))
            keepCutsThatMayWin(c, group.first, group.last, best);
    }
    groups.resize(base);
}

RangeMedianStats AbsoluteErrorSplitter::rangeStats(size_t start, size_t end) const
{
    // Both ends are below the checked sample count, so they fit an int.
    return waveletTree.rangeStats(static_cast<int>(start), static_cast<int>(end));
}

UnivariateSplitCandidate AbsoluteErrorSplitter::makeRootCandidate()
{
    const size_t n = targets.n_elem;
    return makeRootWithoutStats(n, impurity({}, 0, n - 1));
}

float AbsoluteErrorSplitter::leafValue(const UnivariateSplitCandidate& candidate)
{
    if (candidate.start < childMedianEnd.size() &&
        childMedianEnd[candidate.start] == candidate.end)
        return childMedian[candidate.start];
    return static_cast<float>(rangeStats(candidate.start, candidate.end).median);
}

void AbsoluteErrorSplitter::rememberChildMedians(const UnivariateSplitCandidate& c)
{
    // Both sides of the chosen cut were scored by this search, so their entries are current.
    const auto keep = [this](const ScoredSides& sides, size_t index, size_t key, size_t start,
                             size_t end) {
        if (sides.key.at(index) != key)
            return;
        childMedian.at(start) = static_cast<float>(sides.median.at(index));
        childMedianEnd.at(start) = end;
    };
    keep(leftSides, c.leftEnd + 1, c.start, c.leftStart, c.leftEnd);
    keep(rightSides, c.rightStart, c.end, c.rightStart, c.rightEnd);
}

double AbsoluteErrorSplitter::partitionImpurity(const UnivariateSplitCandidate& candidate)
{
    return impurity({}, candidate.start, candidate.end);
}

double AbsoluteErrorSplitter::impurity(const Stats&, size_t start, size_t end)
{
    // The memo entries are only ever read for the sides of the node being searched, so an
    // entry overwritten by another node's search costs a recomputation, never a wrong value.
    if (start == searchStart && end != searchEnd)
        return rememberedImpurity(leftSides, end + 1, start, start, end);
    if (end == searchEnd && start != searchStart)
        return rememberedImpurity(rightSides, start, end, start, end);
    return rangeStats(start, end).meanAbsoluteDeviation;
}

double AbsoluteErrorSplitter::rememberedImpurity(ScoredSides& sides,
                                                 size_t index,
                                                 size_t key,
                                                 size_t start,
                                                 size_t end)
{
    if (sides.key.at(index) != key)
    {
        const RangeMedianStats stats = rangeStats(start, end);
        sides.impurity.at(index) = stats.meanAbsoluteDeviation;
        sides.median.at(index) = stats.median;
        sides.key.at(index) = key;
    }
    return sides.impurity.at(index);
}

AbsoluteErrorSplitter::Stats
AbsoluteErrorSplitter::getPartitionStats(const UnivariateSplitCandidate&)
{
    return {};
}

void AbsoluteErrorSplitter::moveSampleLeft(Stats&, Stats&, size_t)
{
}

void AbsoluteErrorSplitter::moveSamplesLeft(Stats&, Stats&, size_t, size_t)
{
}

} // namespace split
