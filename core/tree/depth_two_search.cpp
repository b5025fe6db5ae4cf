// Exact search for the best classification tree of depth two.
//
// For a root split (f1, cut), the two children are independent, so the best tree is the root cut
// whose best left subtree plus best right subtree scores most. Write L(c) and R(c) for the best
// depth-one score (a leaf, or one split less its cost) of the left and the right side of cut c:
// L only grows as c moves right and R only shrinks, so over the cuts between two scored cuts
// c1 < c2 no root split beats L(c2) + R(c1). With leaves of one sample, a side also gains at most
// the weight added to it, which bounds the cuts near a scored one by its score. A best-first
// branch and bound over intervals of cuts of every root feature therefore scores few root cuts,
// each by one pass along every feature's value order.
//
// Weights that are not whole numbers make scores round, and the last bits then settle ties
// between near-equal trees. Those bits must not depend on which cuts the search happened to
// score, so the cuts within rounding of the best are scored again in one fixed arithmetic (see
// ReferenceSideScore) and the tie rule is applied to those scores.
#include "core/tree/depth_two_search.hpp"

#include "core/common/interruption.hpp"
#include "core/split/radix_order.hpp"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <limits>
#include <numeric>
#include <queue>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace orvex
{
namespace
{

constexpr double kNone = -std::numeric_limits<double>::infinity();

bool isMissing(float value) { return !std::isfinite(value); }

/// The searched samples (those of positive weight) with their labels and weights.
struct Samples
{
    std::vector<std::uint64_t> columns; ///< column of X of each sample
    std::vector<arma::uword> labels;
    std::vector<double> weights;
    std::uint64_t numClasses = 0;
};

/// One sample at its place in a feature's value order, with what a pass along the order reads.
struct OrderedSample
{
    std::uint32_t sample;
    std::uint32_t group;
    std::uint32_t label;
    float weight; // exact: the weights come from float32
};

/// The samples of one feature in ascending order of value, missing values last in one group,
/// with the group of equal values each sample falls in.
struct FeatureOrder
{
    std::vector<std::uint64_t> order;      ///< samples by value, ties by sample
    std::vector<std::uint64_t> groupOf;    ///< group of each sample
    std::vector<std::uint64_t> groupStart; ///< start of each group in order, then order's size
    std::vector<float> groupValue;         ///< value of each group (NaN for the missing group)
    std::vector<OrderedSample> sorted;     ///< order with each sample's group, label and weight

    size_t numGroups() const { return groupValue.size(); }
    /// Cut positions: cut j sends groups 0..j left.
    size_t numCuts() const { return numGroups() > 0 ? numGroups() - 1 : 0; }
};

FeatureOrder orderFeature(const arma::Mat<float>& X, std::uint64_t feature, const Samples& samples)
{
    const size_t n = samples.columns.size();
    FeatureOrder f;
    std::vector<float> values(n);
    std::vector<std::uint64_t> present, missing;
    std::vector<float> presentValues;
    for (size_t s = 0; s < n; ++s)
    {
        values.at(s) = X(feature, samples.columns.at(s));
        if (isMissing(values.at(s)))
            missing.push_back(s);
        else
        {
            present.push_back(s);
            presentValues.push_back(values.at(s));
        }
    }
    // Present values ascending, ties by sample, then the missing samples in sample order.
    for (const size_t k : sample_order::orderByValue(presentValues))
        f.order.push_back(present.at(k));
    f.order.insert(f.order.end(), missing.begin(), missing.end());
    f.groupOf.resize(n);
    f.sorted.reserve(n);
    for (size_t pos = 0; pos < n; ++pos)
    {
        const std::uint64_t s = f.order.at(pos);
        const float v = values.at(s);
        const bool startsGroup = pos == 0 || (isMissing(v) ? !isMissing(f.groupValue.back())
                                                           : v != f.groupValue.back());
        if (startsGroup)
        {
            f.groupStart.push_back(pos);
            f.groupValue.push_back(isMissing(v) ? std::numeric_limits<float>::quiet_NaN() : v);
        }
        f.groupOf.at(s) = f.numGroups() - 1;
        f.sorted.push_back({static_cast<std::uint32_t>(s),
                            static_cast<std::uint32_t>(f.numGroups() - 1),
                            static_cast<std::uint32_t>(samples.labels.at(s)),
                            static_cast<float>(samples.weights.at(s))});
    }
    f.groupStart.push_back(n);
    return f;
}

/// Threshold of the cut between two groups of present values, or +inf when the upper one is the
/// missing group. The midpoint of two floats, taken in double, lies strictly between them.
double cutThreshold(float below, float above)
{
    if (std::isnan(above))
        return std::numeric_limits<double>::infinity();
    return (static_cast<double>(below) + static_cast<double>(above)) / 2.0;
}

double heaviestClass(const std::vector<double>& totals)
{
    return *std::max_element(totals.begin(), totals.end());
}

/// Per ordered pair of classes (a, b), a < b, the difference D_ab(j) of their weights at or below
/// every cut position j, kept as prefix sums of per-position differences in a segment tree whose
/// nodes hold each pair's sum and its largest and smallest prefix sum; the range maxima and
/// minima of D_ab then give the best split predicting a left and b right, or b left and a right.
/// The leaves are filled first and the inner nodes combined once after.
class PairDifferences
{
  public:
    PairDifferences(std::uint64_t numClasses, size_t numPositions)
        : numClasses(numClasses), numPairs(numClasses * (numClasses - 1) / 2),
          positions(numPositions)
    {
        while (leaves < positions)
            leaves *= 2;
        nodes.assign(2 * leaves * numPairs, Prefix{});
        for (size_t j = 0; j < positions; ++j)
            for (size_t q = 0; q < numPairs; ++q)
                node(leaves + j, q) = Prefix{0.0, 0.0, 0.0};
    }

    /// Adds weight w of class k at a position to the leaves; combine() must follow.
    void add(size_t position, arma::uword k, double w)
    {
        if (position >= positions)
            return;
        for (arma::uword other = 0; other < numClasses; ++other)
            if (other != k)
            {
                Prefix& leaf = node(leaves + position, pairIndex(std::min(k, other),
                                                                 std::max(k, other)));
                leaf.sum += k < other ? w : -w;
                leaf.highest = leaf.lowest = leaf.sum;
            }
    }

    /// Brings the inner nodes up to date with the leaves.
    void combine()
    {
        for (size_t v = leaves; v-- > 1;)
            for (size_t q = 0; q < numPairs; ++q)
                node(v, q) = combined(node(2 * v, q), node(2 * v + 1, q));
    }

    /// The best weight of correct samples over the cuts lo..hi, given the class totals: the
    /// left side predicts a and the right side b (a != b).
    double bestSplit(size_t lo, size_t hi, const std::vector<double>& totals)
    {
        rangeSummary(lo, hi);
        return bestOfSummary(totals);
    }

    /// bestSplit over every cut.
    double bestSplitOverAll(const std::vector<double>& totals)
    {
        summary.assign(numPairs, Prefix{});
        for (size_t q = 0; q < numPairs; ++q)
            summary.at(q) = node(1, q);
        return bestOfSummary(totals);
    }

  private:
    double bestOfSummary(const std::vector<double>& totals) const
    {
        double best = kNone;
        for (arma::uword a = 0; a < numClasses; ++a)
            for (arma::uword b = a + 1; b < numClasses; ++b)
            {
                const Prefix& d = summary.at(pairIndex(a, b));
                best = std::max(best, totals.at(b) + d.highest);
                best = std::max(best, totals.at(a) - d.lowest);
            }
        return best;
    }

    struct Prefix
    {
        double sum = 0.0;
        double highest = kNone; ///< largest prefix sum (the range's values D at each position)
        double lowest = -kNone;
    };

    static Prefix combined(const Prefix& left, const Prefix& right)
    {
        return {left.sum + right.sum, std::max(left.highest, left.sum + right.highest),
                std::min(left.lowest, left.sum + right.lowest)};
    }

    Prefix& node(size_t v, size_t q) { return nodes.at(v * numPairs + q); }
    size_t pairIndex(arma::uword a, arma::uword b) const
    {
        return a * numClasses - a * (a + 1) / 2 + (b - a - 1);
    }

    /// summary[q]: the largest and smallest D_q over positions lo..hi. The range's nodes are
    /// combined from left to right, then offset by the sum of the positions before lo.
    void rangeSummary(size_t lo, size_t hi)
    {
        rangeNodes.clear();
        rightNodes.clear();
        for (size_t l = lo + leaves, r = hi + leaves + 1; l < r; l /= 2, r /= 2)
        {
            if (l & 1)
                rangeNodes.push_back(l++);
            if (r & 1)
                rightNodes.push_back(--r);
        }
        rangeNodes.insert(rangeNodes.end(), rightNodes.rbegin(), rightNodes.rend());
        summary.assign(numPairs, Prefix{});
        for (size_t q = 0; q < numPairs; ++q)
        {
            Prefix range{0.0, kNone, -kNone};
            for (const size_t v : rangeNodes)
                range = combined(range, node(v, q));
            summary.at(q) = range;
        }
        addPrefixBefore(lo);
    }

    /// Adds to each pair's summary the sum of the positions before lo.
    void addPrefixBefore(size_t lo)
    {
        for (size_t q = 0; q < numPairs; ++q)
        {
            double before = 0.0;
            // Walk from the leaf lo up: every left sibling lies wholly before lo.
            for (size_t v = lo + leaves; v > 1; v /= 2)
                if (v & 1)
                    before += node(v - 1, q).sum;
            summary.at(q).highest += before;
            summary.at(q).lowest += before;
        }
    }

    std::uint64_t numClasses;
    size_t numPairs;
    size_t positions;
    size_t leaves = 1;
    std::vector<Prefix> nodes;
    std::vector<Prefix> summary;
    std::vector<size_t> rangeNodes, rightNodes;
};

/// The first group whose count, with all groups before it, reaches count (count >= 1); the
/// number of groups when none does.
size_t firstGroupReaching(const std::vector<std::uint64_t>& groupCounts, std::uint64_t count)
{
    std::uint64_t running = 0;
    for (size_t group = 0; group < groupCounts.size(); ++group)
    {
        running += groupCounts.at(group);
        if (running >= count)
            return group;
    }
    return groupCounts.size();
}

/// The best depth-one score of one side of a root cut in the fixed arithmetic that settles
/// rounding ties: class totals summed in the side's sweep order (the left side from the lowest
/// value up, the right side group by group from the highest), and the split differences of each
/// child feature combined in a PairDifferences tree over its cut positions.
class ReferenceSideScore
{
  public:
    ReferenceSideScore(const Samples& samples, const std::vector<FeatureOrder>& features,
                       const DepthTwoProblem& problem)
        : samples(samples), features(features), problem(problem)
    {
    }

    /// The side of the samples in `side`, listed in sweep order.
    double operator()(const std::vector<std::uint64_t>& side) const
    {
        std::vector<double> totals(samples.numClasses, 0.0);
        for (const std::uint64_t s : side)
            totals.at(samples.labels.at(s)) += samples.weights.at(s);
        double best = heaviestClass(totals);
        for (const FeatureOrder& child : features)
            best = std::max(best, bestSplit(child, side, totals) - problem.splitCost);
        return best;
    }

  private:
    double bestSplit(const FeatureOrder& child, const std::vector<std::uint64_t>& side,
                     const std::vector<double>& totals) const
    {
        const std::uint64_t size = side.size();
        const std::uint64_t minLeaf = problem.minSamplesLeaf;
        if (size < 2 * minLeaf || size < problem.minSamplesSplit || child.numCuts() == 0)
            return kNone;
        PairDifferences differences(samples.numClasses, child.numCuts());
        for (const std::uint64_t s : side)
            differences.add(child.groupOf.at(s), samples.labels.at(s), samples.weights.at(s));
        differences.combine();
        // With leaves of one sample, a cut outside the side's values leaves one part empty and
        // scores at most the side's leaf, which the side is weighed against anyway: the maxima
        // over all cuts, kept at the root of the tree, then serve.
        if (minLeaf == 1)
            return differences.bestSplitOverAll(totals);
        std::vector<std::uint64_t> groupCounts(child.numGroups(), 0);
        for (const std::uint64_t s : side)
            ++groupCounts.at(child.groupOf.at(s));
        const size_t lo = firstGroupReaching(groupCounts, minLeaf);
        const size_t hiLimit = firstGroupReaching(groupCounts, size - minLeaf + 1);
        if (hiLimit == 0)
            return kNone;
        const size_t hi = std::min(hiLimit - 1, child.numCuts() - 1);
        if (lo > hi)
            return kNone;
        return differences.bestSplit(lo, hi, totals);
    }

    const Samples& samples;
    const std::vector<FeatureOrder>& features;
    const DepthTwoProblem& problem;
};

/// The best depth-one scores of the two sides of a root cut.
struct SideValues
{
    double left = 0.0;
    double right = 0.0;
};

/// Which samples lie left of a root cut, one bit per sample so that a pass along another
/// feature's order finds them in the first-level cache.
class LeftSet
{
  public:
    explicit LeftSet(size_t numSamples) : numSamples(numSamples), words((numSamples + 63) / 64) {}

    /// The samples in the groups of `root` below `boundary`.
    void assign(const FeatureOrder& root, size_t boundary)
    {
        std::fill(words.begin(), words.end(), 0);
        for (size_t pos = 0; pos < root.groupStart.at(boundary); ++pos)
            insert(root.order.at(pos));
    }
    void assignAll()
    {
        for (size_t s = 0; s < numSamples; ++s)
            insert(s);
    }
    /// 1 for a sample on the left, 0 for one on the right.
    unsigned sideOf(std::uint64_t sample) const
    {
        return static_cast<unsigned>(words.at(sample / 64) >> (sample % 64)) & 1U;
    }

  private:
    void insert(std::uint64_t sample)
    {
        words.at(sample / 64) |= std::uint64_t{1} << (sample % 64);
    }

    size_t numSamples;
    std::vector<std::uint64_t> words;
};

/// Class weights during a pass, in a fixed-size array for the common small class counts (so
/// that a pass keeps them in registers) or a vector for others.
template <class Weights> Weights zeroWeights(size_t numClasses)
{
    if constexpr (std::is_same_v<Weights, std::vector<double>>)
        return Weights(numClasses, 0.0);
    else
        return Weights{};
}

template <class Weights> void addToClass(Weights& weights, size_t label, double weight)
{
    weights.at(label) += weight;
}

/// difference = all - part, class by class.
template <class Weights>
void assignDifference(Weights& difference, const Weights& all, const Weights& part)
{
    for (size_t k = 0; k < all.size(); ++k)
        difference.at(k) = all.at(k) - part.at(k);
}

/// With two classes a pass needs only the weight of class 0 less that of class 1.
struct ClassDifference
{
    double value = 0.0;
};

template <> ClassDifference zeroWeights<ClassDifference>(size_t) { return {}; }

template <> void addToClass(ClassDifference& weights, size_t label, double weight)
{
    // A sign by arithmetic, not a branch the random labels would mispredict.
    const double sign = 1.0 - 2.0 * static_cast<double>(label);
    weights.value += sign * weight;
}

template <>
void assignDifference(ClassDifference& difference, const ClassDifference& all,
                      const ClassDifference& part)
{
    difference.value = all.value - part.value;
}

/// Scores both sides of a root cut by one pass along every feature's order. The pass sums the
/// class weights of all samples and of the left ones; the right side's are the difference.
class PartitionScorer
{
  public:
    PartitionScorer(const Samples& samples, const std::vector<FeatureOrder>& features,
                    const DepthTwoProblem& problem)
        : samples(samples), features(features), problem(problem)
    {
    }

    SideValues operator()(const LeftSet& left)
    {
        startSides(left);
        for (const FeatureOrder& feature : features)
            passAlong(feature, left);
        return {value(sides.at(1)), value(sides.at(0))};
    }

  private:
    struct Side
    {
        std::vector<double> totals;
        std::uint64_t size = 0;
        std::uint64_t mostBelow = 0; ///< most samples a cut may leave below; 0 when none splits
        double bestSplit = kNone;    ///< weight of correct samples under the best cut so far
    };

    /// The best split of a side over the cuts of one pass, for two classes: a cut predicting
    /// class 0 below and 1 above is worth T_1 + D, with T the side's class totals and D the
    /// weight of class 0 less that of class 1 below the cut, and 1 below and 0 above T_0 - D, so
    /// only the largest and smallest D need keeping.
    class DifferenceExtremes
    {
      public:
        explicit DifferenceExtremes(const Side&) {}
        void widen(const ClassDifference& below)
        {
            highest = std::max(highest, below.value);
            lowest = std::min(lowest, below.value);
        }
        double best(const Side& side) const
        {
            return std::max(side.totals.at(1) + highest, side.totals.at(0) - lowest);
        }

      private:
        double highest = kNone, lowest = -kNone;
    };

    /// The same for more classes: the heaviest class below the cut plus the heaviest above it.
    template <class Weights> class HeaviestSums
    {
      public:
        explicit HeaviestSums(const Side& side) : totals(zeroWeights<Weights>(side.totals.size()))
        {
            std::copy(side.totals.begin(), side.totals.end(), totals.begin());
        }
        void widen(const Weights& below)
        {
            double heaviestBelow = kNone, heaviestAbove = kNone;
            for (size_t k = 0; k < below.size(); ++k)
            {
                heaviestBelow = std::max(heaviestBelow, below.at(k));
                heaviestAbove = std::max(heaviestAbove, totals.at(k) - below.at(k));
            }
            found = std::max(found, heaviestBelow + heaviestAbove);
        }
        double best(const Side&) const { return found; }

      private:
        Weights totals;
        double found = kNone;
    };

    void passAlong(const FeatureOrder& feature, const LeftSet& left)
    {
        using std::array;
        switch (samples.numClasses)
        {
        case 2: return passAlong<ClassDifference, DifferenceExtremes>(feature, left);
        case 3: return passAlong<array<double, 3>, HeaviestSums<array<double, 3>>>(feature, left);
        case 4: return passAlong<array<double, 4>, HeaviestSums<array<double, 4>>>(feature, left);
        case 5: return passAlong<array<double, 5>, HeaviestSums<array<double, 5>>>(feature, left);
        case 6: return passAlong<array<double, 6>, HeaviestSums<array<double, 6>>>(feature, left);
        default:
            return passAlong<std::vector<double>, HeaviestSums<std::vector<double>>>(feature,
                                                                                     left);
        }
    }

    void startSides(const LeftSet& left)
    {
        for (Side& side : sides)
        {
            side.totals.assign(samples.numClasses, 0.0);
            side.size = 0;
            side.bestSplit = kNone;
        }
        for (size_t s = 0; s < samples.columns.size(); ++s)
        {
            Side& side = sides.at(left.sideOf(s));
            side.totals.at(samples.labels.at(s)) += samples.weights.at(s);
            ++side.size;
        }
        const std::uint64_t minLeaf = problem.minSamplesLeaf;
        for (Side& side : sides)
        {
            const bool canSplit = side.size >= 2 && side.size >= 2 * minLeaf &&
                                  side.size >= problem.minSamplesSplit;
            side.mostBelow = canSplit ? side.size - minLeaf : 0;
        }
    }

    template <class Weights, class Tracker>
    void passAlong(const FeatureOrder& feature, const LeftSet& left)
    {
        const size_t numClasses = samples.numClasses;
        Weights belowAll = zeroWeights<Weights>(numClasses),
                belowLeft = zeroWeights<Weights>(numClasses),
                belowRight = zeroWeights<Weights>(numClasses);
        Tracker leftSide(sides.at(1)), rightSide(sides.at(0));
        const std::uint64_t minLeaf = problem.minSamplesLeaf;
        const std::uint64_t mostLeft = sides.at(1).mostBelow, mostRight = sides.at(0).mostBelow;
        std::uint64_t countLeft = 0;
        std::uint32_t group = 0;
        for (size_t pos = 0; pos < feature.sorted.size(); ++pos)
        {
            const OrderedSample& entry = feature.sorted.at(pos);
            if (entry.group != group)
            {
                // The cut before this group, for each side it leaves minLeaf samples on both
                // parts of.
                const std::uint64_t countRight = pos - countLeft;
                if (countLeft >= minLeaf && countLeft <= mostLeft)
                    leftSide.widen(belowLeft);
                if (countRight >= minLeaf && countRight <= mostRight)
                {
                    assignDifference(belowRight, belowAll, belowLeft);
                    rightSide.widen(belowRight);
                }
                group = entry.group;
            }
            const unsigned isLeft = left.sideOf(entry.sample);
            const double weight = entry.weight;
            addToClass(belowAll, entry.label, weight);
            addToClass(belowLeft, entry.label, isLeft * weight);
            countLeft += isLeft;
        }
        Side& leftTotals = sides.at(1);
        Side& rightTotals = sides.at(0);
        leftTotals.bestSplit = std::max(leftTotals.bestSplit, leftSide.best(leftTotals));
        rightTotals.bestSplit = std::max(rightTotals.bestSplit, rightSide.best(rightTotals));
    }

    double value(const Side& side) const
    {
        return std::max(heaviestClass(side.totals), side.bestSplit - problem.splitCost);
    }

    const Samples& samples;
    const std::vector<FeatureOrder>& features;
    const DepthTwoProblem& problem;
    std::array<Side, 2> sides; ///< right, left
};

/// A root cut by the number of its feature's groups that go left: boundary b is cut b - 1.
/// Boundaries 0 (all right) and numGroups (all left) end the range and are no cuts.
struct ScoredBoundary
{
    size_t boundary = 0;
    SideValues sides;
};

/// The cuts strictly between two scored boundaries of one root feature, with a bound on the
/// score of any of them.
struct CutInterval
{
    std::uint64_t feature = 0;
    ScoredBoundary low, high;
    double bound = 0.0;

    bool operator<(const CutInterval& other) const { return bound < other.bound; }
};

/// A root cut within rounding of the best, kept to be scored again.
struct RootCandidate
{
    std::uint64_t feature = 0;
    size_t boundary = 0;

    bool operator<(const RootCandidate& other) const
    {
        return feature != other.feature ? feature < other.feature : boundary < other.boundary;
    }
};

/// Whether every sum the search forms is exact, so that any order of summing gives the same
/// scores: weights and cost on a grid of 2^-8 (whole numbers, halves), totals far below 2^53.
bool sumsAreExact(const Samples& samples, double splitCost, double totalWeight)
{
    auto onGrid = [](double value) { return std::floor(value * 256.0) == value * 256.0; };
    return totalWeight + splitCost < 0x1p40 && onGrid(splitCost) &&
           std::all_of(samples.weights.begin(), samples.weights.end(), onGrid);
}

/// Best-first branch and bound over the root cuts of every feature.
class RootCutSearch
{
  public:
    RootCutSearch(const Samples& samples, const std::vector<FeatureOrder>& features,
                  const DepthTwoProblem& problem, double leafScore)
        : samples(samples), features(features), problem(problem),
          scorer(samples, features, problem), left(samples.columns.size()),
          bestScore(leafScore)
    {
        const double totalWeight =
            std::accumulate(samples.weights.begin(), samples.weights.end(), 0.0);
        const double n = static_cast<double>(samples.columns.size());
        if (!sumsAreExact(samples, problem.splitCost, totalWeight))
            slack = 64.0 * (n + 8.0) * DBL_EPSILON * (totalWeight + problem.splitCost);
        gainsAtMostAddedWeight = problem.minSamplesLeaf == 1 && problem.minSamplesSplit <= 2;
        left.assignAll();
        wholeSetScore = scorer(left).left;
        for (const FeatureOrder& feature : features)
            weightBelow.push_back(weightBelowBoundaries(feature));
    }

    /// The best root split as (feature, cut), none when no split beats the leaf.
    std::optional<std::pair<std::uint64_t, size_t>> run()
    {
        for (std::uint64_t f = 0; f < features.size(); ++f)
            if (firstCut(f) <= lastCut(f))
            {
                const ScoredBoundary start = scored(f, mostAccurateBoundary(f));
                push(f, {0, {0.0, wholeSetScore}}, start);
                push(f, start, {features.at(f).numGroups(), {wholeSetScore, 0.0}});
            }
        while (!open.empty())
        {
            const CutInterval interval = open.top();
            open.pop();
            if (cannotWin(interval))
                continue;
            const ScoredBoundary middle =
                scored(interval.feature, middleBoundary(interval));
            push(interval.feature, interval.low, middle);
            push(interval.feature, middle, interval.high);
        }
        if (slack > 0.0)
            return settleRoundingTies();
        if (!best)
            return std::nullopt;
        return std::make_pair(best->feature, best->boundary - 1);
    }

  private:
    /// Boundaries of feature f that leave minSamplesLeaf samples on both sides.
    size_t firstCut(std::uint64_t f) const
    {
        const std::vector<std::uint64_t>& starts = features.at(f).groupStart;
        const auto found = std::lower_bound(starts.begin() + 1, starts.end() - 1,
                                            problem.minSamplesLeaf);
        return static_cast<size_t>(found - starts.begin());
    }
    size_t lastCut(std::uint64_t f) const
    {
        const std::vector<std::uint64_t>& starts = features.at(f).groupStart;
        const std::uint64_t n = samples.columns.size();
        if (n < problem.minSamplesLeaf)
            return 0;
        const auto found = std::upper_bound(starts.begin() + 1, starts.end() - 1,
                                            n - problem.minSamplesLeaf);
        return static_cast<size_t>(found - starts.begin()) - 1;
    }

    static std::vector<double> weightBelowBoundaries(const FeatureOrder& feature)
    {
        std::vector<double> below(feature.numGroups() + 1, 0.0);
        for (const OrderedSample& entry : feature.sorted)
            below.at(entry.group + 1) += entry.weight;
        std::partial_sum(below.begin(), below.end(), below.begin());
        return below;
    }

    /// The cut of feature f whose two sides as leaves classify best: a cheap first guess that
    /// makes the bound of the other cuts tight early.
    size_t mostAccurateBoundary(std::uint64_t f) const
    {
        const FeatureOrder& feature = features.at(f);
        std::vector<double> totals(samples.numClasses, 0.0), below(samples.numClasses, 0.0);
        for (const OrderedSample& entry : feature.sorted)
            totals.at(entry.label) += entry.weight;
        const size_t first = firstCut(f), last = lastCut(f);
        size_t bestBoundary = first;
        double bestAccuracy = kNone;
        for (size_t boundary = 1; boundary <= last; ++boundary)
        {
            for (size_t pos = feature.groupStart.at(boundary - 1);
                 pos < feature.groupStart.at(boundary); ++pos)
                below.at(feature.sorted.at(pos).label) += feature.sorted.at(pos).weight;
            if (boundary < first)
                continue;
            double above = kNone;
            for (size_t k = 0; k < totals.size(); ++k)
                above = std::max(above, totals.at(k) - below.at(k));
            const double accuracy = heaviestClass(below) + above;
            if (accuracy > bestAccuracy)
            {
                bestAccuracy = accuracy;
                bestBoundary = boundary;
            }
        }
        return bestBoundary;
    }

    ScoredBoundary scored(std::uint64_t f, size_t boundary)
    {
        interruption::interruptionPoint();
        left.assign(features.at(f), boundary);
        const SideValues sides = scorer(left);
        note(f, boundary, sides.left + sides.right - problem.splitCost);
        return {boundary, sides};
    }

    void note(std::uint64_t f, size_t boundary, double score)
    {
        const RootCandidate cut{f, boundary};
        if (slack > 0.0 && score >= bestScore - 2.0 * slack)
            candidates.push_back({cut, score});
        if (score > bestScore || (score == bestScore && best && cut < *best))
        {
            bestScore = score;
            best = cut;
        }
    }

    /// L only grows with the boundary and R only shrinks, so no cut between low and high beats
    /// L(high) + R(low). Where a side gains at most the weight added to it, the cuts near an
    /// end score little more than that end, which bounds the middle of the interval too.
    double bound(std::uint64_t f, const ScoredBoundary& low, const ScoredBoundary& high) const
    {
        const double grown = high.sides.left + low.sides.right;
        double bound = grown;
        if (gainsAtMostAddedWeight)
        {
            const double between =
                weightBelow.at(f).at(high.boundary) - weightBelow.at(f).at(low.boundary);
            const double shrunk = low.sides.left + high.sides.right;
            bound = std::min({grown, shrunk + between, (grown + shrunk + between) / 2.0});
        }
        return bound - problem.splitCost;
    }

    /// Cuts of the interval that leave minSamplesLeaf samples on both sides, first and last.
    std::pair<size_t, size_t> admissible(const CutInterval& interval) const
    {
        return {std::max(interval.low.boundary + 1, firstCut(interval.feature)),
                std::min(interval.high.boundary - 1, lastCut(interval.feature))};
    }

    /// Whether no cut of the interval can take the place of the best: below it by more than
    /// rounding, or equal to it (sums exact) and after it.
    bool cannotWin(const CutInterval& interval) const
    {
        if (interval.bound < bestScore - 4.0 * slack)
            return true;
        const RootCandidate first{interval.feature, admissible(interval).first};
        return slack == 0.0 && interval.bound == bestScore && (!best || *best < first);
    }

    void push(std::uint64_t f, const ScoredBoundary& low, const ScoredBoundary& high)
    {
        CutInterval interval{f, low, high, bound(f, low, high)};
        const auto [first, last] = admissible(interval);
        if (first <= last && !cannotWin(interval))
            open.push(interval);
    }

    /// The admissible boundary nearest the middle sample between the ends.
    size_t middleBoundary(const CutInterval& interval) const
    {
        const std::vector<std::uint64_t>& starts = features.at(interval.feature).groupStart;
        const auto [first, last] = admissible(interval);
        const std::uint64_t middle =
            (starts.at(interval.low.boundary) + starts.at(interval.high.boundary)) / 2;
        const auto found = std::lower_bound(starts.begin() + first, starts.begin() + last, middle);
        return static_cast<size_t>(found - starts.begin());
    }

    /// Among the cuts within rounding of the best, the first by feature and cut whose score in
    /// the fixed arithmetic beats the leaf and every cut before it.
    std::optional<std::pair<std::uint64_t, size_t>> settleRoundingTies()
    {
        std::vector<RootCandidate> close;
        for (const auto& [cut, score] : candidates)
            if (score >= bestScore - 2.0 * slack)
                close.push_back(cut);
        std::sort(close.begin(), close.end());
        const ReferenceSideScore side(samples, features, problem);
        double settledScore = leafScore();
        std::optional<std::pair<std::uint64_t, size_t>> settled;
        for (const RootCandidate& cut : close)
        {
            const double score = side(leftInSweepOrder(cut)) + side(rightInSweepOrder(cut)) -
                                 problem.splitCost;
            if (score > settledScore)
            {
                settledScore = score;
                settled = std::make_pair(cut.feature, cut.boundary - 1);
            }
        }
        return settled;
    }

    double leafScore() const
    {
        std::vector<double> totals(samples.numClasses, 0.0);
        for (size_t s = 0; s < samples.columns.size(); ++s)
            totals.at(samples.labels.at(s)) += samples.weights.at(s);
        return heaviestClass(totals);
    }

    std::vector<std::uint64_t> leftInSweepOrder(const RootCandidate& cut) const
    {
        const FeatureOrder& feature = features.at(cut.feature);
        const auto end = feature.order.begin() +
                         static_cast<std::ptrdiff_t>(feature.groupStart.at(cut.boundary));
        return {feature.order.begin(), end};
    }

    /// The samples right of the cut, group by group from the highest, each group in order.
    std::vector<std::uint64_t> rightInSweepOrder(const RootCandidate& cut) const
    {
        const FeatureOrder& feature = features.at(cut.feature);
        std::vector<std::uint64_t> side;
        for (size_t group = feature.numGroups(); group-- > cut.boundary;)
            for (size_t pos = feature.groupStart.at(group); pos < feature.groupStart.at(group + 1);
                 ++pos)
                side.push_back(feature.order.at(pos));
        return side;
    }

    const Samples& samples;
    const std::vector<FeatureOrder>& features;
    const DepthTwoProblem& problem;
    PartitionScorer scorer;
    LeftSet left;
    double slack = 0.0; ///< largest difference rounding makes between two ways of scoring a cut
    bool gainsAtMostAddedWeight = false;
    double wholeSetScore = 0.0;
    std::vector<std::vector<double>> weightBelow; ///< per feature, weight left of each boundary
    double bestScore;
    std::optional<RootCandidate> best; ///< none while the leaf is best
    std::vector<std::pair<RootCandidate, double>> candidates;
    std::priority_queue<CutInterval> open;
};
/// A split of a subset of the samples with its score (weight of correct samples).
struct ScoredSplit
{
    BinarySplit split;
    double score = kNone;
};

/// The best single split of the samples marked in `member`: one walk along every feature's
/// order, a cut wherever two members of different value groups meet.
ScoredSplit bestSplitOf(const Samples& samples, const std::vector<FeatureOrder>& features,
                        const std::vector<bool>& member, const std::vector<double>& totals,
                        std::uint64_t size, std::uint64_t minLeaf)
{
    ScoredSplit best;
    for (size_t f = 0; f < features.size(); ++f)
    {
        const FeatureOrder& feature = features.at(f);
        std::vector<double> below(samples.numClasses, 0.0);
        std::uint64_t count = 0;
        std::optional<size_t> lastGroup; // group of the last member passed
        for (const std::uint64_t s : feature.order)
        {
            if (!member.at(s))
                continue;
            const size_t group = feature.groupOf.at(s);
            if (lastGroup && group != *lastGroup && count >= minLeaf && size - count >= minLeaf)
            {
                double bestAbove = kNone;
                for (size_t k = 0; k < totals.size(); ++k)
                    bestAbove = std::max(bestAbove, totals.at(k) - below.at(k));
                const double score = heaviestClass(below) + bestAbove;
                if (score > best.score)
                    best = {{f, cutThreshold(feature.groupValue.at(*lastGroup),
                                             feature.groupValue.at(group))},
                            score};
            }
            below.at(samples.labels.at(s)) += samples.weights.at(s);
            ++count;
            lastGroup = group;
        }
    }
    return best;
}

/// The split under one child of the chosen root, when it gains more than its cost.
std::optional<BinarySplit> childSplit(const Samples& samples,
                                      const std::vector<FeatureOrder>& features,
                                      const std::vector<bool>& member,
                                      const DepthTwoProblem& problem)
{
    std::vector<double> totals(samples.numClasses, 0.0);
    std::uint64_t size = 0;
    for (size_t s = 0; s < member.size(); ++s)
        if (member.at(s))
        {
            totals.at(samples.labels.at(s)) += samples.weights.at(s);
            ++size;
        }
    if (size < problem.minSamplesSplit)
        return std::nullopt;
    const ScoredSplit best =
        bestSplitOf(samples, features, member, totals, size, problem.minSamplesLeaf);
    if (best.score - problem.splitCost > heaviestClass(totals))
        return best.split;
    return std::nullopt;
}

Samples positiveWeightSamples(const DepthTwoProblem& problem)
{
    const arma::uword n = problem.X.n_cols;
    if (problem.labels.n_elem != n || problem.weights.n_elem != n)
        throw std::invalid_argument("bestDepthTwoTree: X has " + std::to_string(n) +
                                    " samples but labels and weights have " +
                                    std::to_string(problem.labels.n_elem) + " and " +
                                    std::to_string(problem.weights.n_elem));
    if (problem.numClasses == 0 || problem.minSamplesLeaf == 0)
        throw std::invalid_argument("bestDepthTwoTree: numClasses and minSamplesLeaf must be "
                                    "at least 1");
    // The passes along the value orders keep samples, groups and labels in 32 bits.
    constexpr std::uint64_t kMost = std::numeric_limits<std::uint32_t>::max();
    if (n > kMost || problem.numClasses > kMost)
        throw std::invalid_argument("bestDepthTwoTree: at most 2^32 - 1 samples and classes");
    Samples samples;
    samples.numClasses = problem.numClasses;
    for (arma::uword i = 0; i < n; ++i)
        if (problem.weights(i) > 0)
        {
            if (problem.labels(i) >= problem.numClasses)
                throw std::invalid_argument("bestDepthTwoTree: label " +
                                            std::to_string(problem.labels(i)) +
                                            " is not below numClasses");
            samples.columns.push_back(i);
            samples.labels.push_back(problem.labels(i));
            samples.weights.push_back(problem.weights(i));
        }
    return samples;
}

} // namespace

DepthTwoTree bestDepthTwoTree(const DepthTwoProblem& problem)
{
    const Samples samples = positiveWeightSamples(problem);
    std::vector<FeatureOrder> features;
    for (arma::uword f = 0; f < problem.X.n_rows; ++f)
        features.push_back(orderFeature(problem.X, f, samples));

    std::vector<double> totals(samples.numClasses, 0.0);
    for (size_t s = 0; s < samples.columns.size(); ++s)
        totals.at(samples.labels.at(s)) += samples.weights.at(s);
    const double leafScore = samples.columns.empty() ? 0.0 : heaviestClass(totals);
    const std::uint64_t n = samples.columns.size();
    const double totalWeight = std::accumulate(totals.begin(), totals.end(), 0.0);
    // The two sides of a root cut score at most the total weight, so a cost well above it
    // (with ample room for rounding) leaves the leaf best.
    if (n < problem.minSamplesSplit || problem.splitCost > 4.0 * totalWeight)
        return {};
    const auto bestRoot = RootCutSearch(samples, features, problem, leafScore).run();
    DepthTwoTree tree;
    if (!bestRoot)
        return tree;
    const FeatureOrder& root = features.at(bestRoot->first);
    const size_t cut = bestRoot->second;
    tree.root = BinarySplit{bestRoot->first,
                            cutThreshold(root.groupValue.at(cut), root.groupValue.at(cut + 1))};
    std::vector<bool> left(n, false);
    for (size_t pos = 0; pos < root.groupStart.at(cut + 1); ++pos)
        left.at(root.order.at(pos)) = true;
    std::vector<bool> right(n);
    for (size_t s = 0; s < n; ++s)
        right.at(s) = !left.at(s);
    tree.left = childSplit(samples, features, left, problem);
    tree.right = childSplit(samples, features, right, problem);
    return tree;
}

} // namespace orvex
