// Exact search for the best classification tree of depth two.
//
// For a root split (f1, cut), the two children are independent, so the best tree is the root cut
// whose best left subtree plus best right subtree scores most. A sweep along f1 adds the samples
// one value group at a time; after each group the samples added so far are one side of a root
// cut, and the best split of that side on a feature f2 is asked of segment trees over f2's cut
// positions. A split at f2-position j that predicts class a on the left and b on the right is
// worth T_b + (P_a(j) - P_b(j)), with P_k(j) the weight of class k at or below position j and T_b
// the side's total of b; one segment tree per ordered pair (a, b) keeps P_a - P_b under range
// additions. Sweeping f1 forwards gives the left sides, backwards the right sides.
#include "core/tree/depth_two_search.hpp"

#include "core/common/interruption.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>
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

/// The samples of one feature in ascending order of value, missing values last in one group,
/// with the group of equal values each sample falls in.
struct FeatureOrder
{
    std::vector<std::uint64_t> order;      ///< samples by value, ties by sample
    std::vector<std::uint64_t> groupOf;    ///< group of each sample
    std::vector<std::uint64_t> groupStart; ///< start of each group in order, then order's size
    std::vector<float> groupValue;         ///< value of each group (NaN for the missing group)

    size_t numGroups() const { return groupValue.size(); }
    /// Cut positions: cut j sends groups 0..j left.
    size_t numCuts() const { return numGroups() > 0 ? numGroups() - 1 : 0; }
};

FeatureOrder orderFeature(const arma::Mat<float>& X, std::uint64_t feature, const Samples& samples)
{
    const size_t n = samples.columns.size();
    FeatureOrder f;
    f.order.resize(n);
    std::iota(f.order.begin(), f.order.end(), 0);
    auto value = [&](std::uint64_t s) { return X(feature, samples.columns.at(s)); };
    std::stable_sort(f.order.begin(), f.order.end(), [&](std::uint64_t a, std::uint64_t b) {
        const float va = value(a), vb = value(b);
        if (isMissing(va) || isMissing(vb))
            return !isMissing(va) && isMissing(vb);
        return va < vb;
    });
    f.groupOf.resize(n);
    for (size_t pos = 0; pos < n; ++pos)
    {
        const float v = value(f.order.at(pos));
        const bool startsGroup = pos == 0 || (isMissing(v) ? !isMissing(f.groupValue.back())
                                                           : v != f.groupValue.back());
        if (startsGroup)
        {
            f.groupStart.push_back(pos);
            f.groupValue.push_back(isMissing(v) ? std::numeric_limits<float>::quiet_NaN() : v);
        }
        f.groupOf.at(f.order.at(pos)) = f.numGroups() - 1;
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

/// Per ordered pair of classes (a, b), a < b, the difference D_ab(j) of their weights at or below
/// every cut position j, kept as prefix sums of per-position differences in a segment tree whose
/// nodes hold each pair's sum and its largest and smallest prefix sum; the range maxima and
/// minima of D_ab then give the best split predicting a left and b right, or b left and a right.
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
        for (size_t v = leaves; v-- > 1;)
            for (size_t q = 0; q < numPairs; ++q)
                node(v, q) = combine(node(2 * v, q), node(2 * v + 1, q));
    }

    /// Adds weight w of class k at a position.
    void add(size_t position, arma::uword k, double w)
    {
        if (position >= positions)
            return;
        for (arma::uword other = 0; other < numClasses; ++other)
            if (other != k)
            {
                const size_t q = pairIndex(std::min(k, other), std::max(k, other));
                Prefix& leaf = node(leaves + position, q);
                leaf.sum += k < other ? w : -w;
                leaf.highest = leaf.lowest = leaf.sum;
                for (size_t v = (leaves + position) / 2; v >= 1; v /= 2)
                    node(v, q) = combine(node(2 * v, q), node(2 * v + 1, q));
            }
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

    static Prefix combine(const Prefix& left, const Prefix& right)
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
                range = combine(range, node(v, q));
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

/// Sample counts per group, with the first group at which the running count reaches a number.
class GroupCounts
{
  public:
    void reset(size_t numGroups)
    {
        tree.assign(numGroups + 1, 0);
        highBit = 1;
        while (highBit * 2 <= numGroups)
            highBit *= 2;
    }
    void add(size_t group)
    {
        for (size_t i = group + 1; i < tree.size(); i += i & (~i + 1))
            ++tree.at(i);
    }
    /// The first group whose count, with all groups before it, reaches count (count >= 1);
    /// the number of groups when none does.
    size_t firstReaching(std::uint64_t count) const
    {
        size_t position = 0;
        for (size_t step = highBit; step > 0; step /= 2)
            if (position + step < tree.size() && tree.at(position + step) < count)
            {
                position += step;
                count -= tree.at(position);
            }
        return position;
    }

  private:
    std::vector<std::uint64_t> tree; ///< Fenwick tree, 1-based
    size_t highBit = 1;
};

/// The best split of a growing set of samples on one feature.
class SplitTracker
{
  public:
    SplitTracker(const Samples& samples, const FeatureOrder& feature, std::uint64_t minLeaf,
                 std::uint64_t minSplit)
        : samples(samples), feature(feature), minLeaf(minLeaf), minSplit(minSplit),
          differences(samples.numClasses, feature.numCuts()), totals(samples.numClasses, 0.0)
    {
        counts.reset(feature.numGroups());
    }

    void insert(std::uint64_t sample)
    {
        const size_t group = feature.groupOf.at(sample);
        const arma::uword k = samples.labels.at(sample);
        const double w = samples.weights.at(sample);
        totals.at(k) += w;
        ++size;
        if (minLeaf > 1)
            counts.add(group);
        differences.add(group, k, w);
    }

    /// Weight of the correct samples under the best split of the set, kNone when no cut leaves
    /// minLeaf samples on both sides.
    double bestSplitScore()
    {
        if (size < 2 * minLeaf || size < minSplit || feature.numCuts() == 0)
            return kNone;
        // With leaves of one sample, a cut outside the set's values leaves one side empty and
        // scores at most the set's leaf, which the caller weighs the split against anyway: the
        // maxima over all cuts, kept at the root of the tree, then serve.
        if (minLeaf == 1)
            return differences.bestSplitOverAll(totals);
        const size_t lo = counts.firstReaching(minLeaf);
        const size_t hiLimit = counts.firstReaching(size - minLeaf + 1);
        if (hiLimit == 0)
            return kNone;
        const size_t hi = std::min(hiLimit - 1, feature.numCuts() - 1);
        if (lo > hi)
            return kNone;
        return differences.bestSplit(lo, hi, totals);
    }

  private:
    const Samples& samples;
    const FeatureOrder& feature;
    std::uint64_t minLeaf;
    std::uint64_t minSplit;
    PairDifferences differences;
    std::vector<double> totals;
    GroupCounts counts;
    std::uint64_t size = 0;
};

/// Per root cut of one feature, the best score of its left and right sides as a subtree of
/// depth one (a leaf or one split, less its cost).
struct SideScores
{
    std::vector<double> left;
    std::vector<double> right;
};

double heaviestClass(const std::vector<double>& totals)
{
    return *std::max_element(totals.begin(), totals.end());
}

/// Leaf scores of the sides of every cut of the root feature.
SideScores leafScores(const Samples& samples, const FeatureOrder& root)
{
    SideScores scores{std::vector<double>(root.numCuts(), kNone),
                      std::vector<double>(root.numCuts(), kNone)};
    std::vector<double> below(samples.numClasses, 0.0), above(samples.numClasses, 0.0);
    for (size_t cut = 0; cut < root.numCuts(); ++cut)
    {
        for (size_t pos = root.groupStart.at(cut); pos < root.groupStart.at(cut + 1); ++pos)
        {
            const std::uint64_t s = root.order.at(pos);
            below.at(samples.labels.at(s)) += samples.weights.at(s);
        }
        scores.left.at(cut) = heaviestClass(below);
    }
    for (size_t cut = root.numCuts(); cut-- > 0;)
    {
        for (size_t pos = root.groupStart.at(cut + 1); pos < root.groupStart.at(cut + 2); ++pos)
        {
            const std::uint64_t s = root.order.at(pos);
            above.at(samples.labels.at(s)) += samples.weights.at(s);
        }
        scores.right.at(cut) = heaviestClass(above);
    }
    return scores;
}

/// Raises the side scores of every cut of the root feature by the best split of each side on
/// the child feature, net of its cost.
void raiseBySplits(const Samples& samples, const FeatureOrder& root, const FeatureOrder& child,
                   const DepthTwoProblem& problem, SideScores& scores)
{
    SplitTracker leftSide(samples, child, problem.minSamplesLeaf, problem.minSamplesSplit);
    for (size_t cut = 0; cut < root.numCuts(); ++cut)
    {
        for (size_t pos = root.groupStart.at(cut); pos < root.groupStart.at(cut + 1); ++pos)
            leftSide.insert(root.order.at(pos));
        scores.left.at(cut) =
            std::max(scores.left.at(cut), leftSide.bestSplitScore() - problem.splitCost);
    }
    SplitTracker rightSide(samples, child, problem.minSamplesLeaf, problem.minSamplesSplit);
    for (size_t cut = root.numCuts(); cut-- > 0;)
    {
        for (size_t pos = root.groupStart.at(cut + 1); pos < root.groupStart.at(cut + 2); ++pos)
            rightSide.insert(root.order.at(pos));
        scores.right.at(cut) =
            std::max(scores.right.at(cut), rightSide.bestSplitScore() - problem.splitCost);
    }
}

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
    double bestScore = samples.columns.empty() ? 0.0 : heaviestClass(totals);
    std::optional<std::pair<std::uint64_t, size_t>> bestRoot; // feature, cut
    const std::uint64_t n = samples.columns.size();
    const size_t rootFeatures = n >= problem.minSamplesSplit ? features.size() : 0;
    for (size_t f1 = 0; f1 < rootFeatures; ++f1)
    {
        const FeatureOrder& root = features.at(f1);
        SideScores scores = leafScores(samples, root);
        for (const FeatureOrder& child : features)
        {
            interruption::interruptionPoint();
            raiseBySplits(samples, root, child, problem, scores);
        }
        for (size_t cut = 0; cut < root.numCuts(); ++cut)
        {
            const std::uint64_t below = root.groupStart.at(cut + 1);
            if (below < problem.minSamplesLeaf || n - below < problem.minSamplesLeaf)
                continue;
            const double score = scores.left.at(cut) + scores.right.at(cut) - problem.splitCost;
            if (score > bestScore)
            {
                bestScore = score;
                bestRoot = {f1, cut};
            }
        }
    }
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
