// Growth of candidate routings on grouped columns; see grouped_bins.hpp.
#include "refine/grouped_bins.hpp"

#include "core/common/criterion.hpp"
#include "core/discretize/routing_discretizer_factory.hpp"
#include "core/discretize/tree_grower.hpp"
#include "core/discretize/univariate_discretizer.hpp"
#include "core/split/impurity.hpp"
#include "core/split/radix_order.hpp"
#include "core/split/splitter.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

using criteria::Criterion;
using discretize::ClassificationDiscretizer;
using discretize::DiscretizerInputKind;
using discretize::TreeGrower;
using discretize::UnivariateDiscretizer;
using discretize::makeClassificationDiscretizer;
using orvex::DiscretizerParams;
using split::RangeTable;
using split::UnivariateSplitCandidate;
using split::kNeighbourTolerance;

namespace rebranch
{

namespace
{

/// Twice the unit roundoff of double: every bound below is taken with this margin.
constexpr double kRoundoff = 0x1p-52;
/// Whole numbers up to 2^53 add without rounding; the check of a care set's total keeps a factor
/// of two for the rounding of its own sum.
constexpr double kLargestCheckedWhole = 0x1p52;

/// The finite care columns of one feature in ascending order (ties by column), with, per
/// position, where its expanded columns start and the weight of all expanded columns before it,
/// summed one expanded column at a time as the expanded training sums them.
struct SortedColumns
{
    std::vector<float> values;
    std::vector<float> weights;
    std::vector<std::uint64_t> groups;
    std::vector<size_t> expandedStart; ///< per position, then the expanded total
    std::vector<double> weightBefore;  ///< per position, then the total
};

/// Adds w to total `times` times, one addition after the other; where every term is whole and
/// the total stays below 2^53 the additions are exact and one product gives the same bits.
double addRepeatedly(double total, double w, std::uint64_t times, bool whole)
{
    if (whole)
        return total + static_cast<double>(times) * w;
    for (std::uint64_t k = 0; k < times; ++k)
        total += w;
    return total;
}

/// Whether every care weight is whole and the expanded columns weigh less than 2^52 in all, so
/// that every class total and partial sum of a training is exact.
bool wholeWeights(const CareSet& care)
{
    double total = 0.0;
    for (arma::uword c = 0; c < care.trainLabels.n_elem; ++c)
    {
        const double w = static_cast<double>(care.trainWeights(c));
        if (w != std::floor(w))
            return false;
        total += w * static_cast<double>(care.groups.sizes.at(care.trainLabels(c)));
    }
    return total < kLargestCheckedWhole;
}

/// The impurity of one statistics vector per group, as the expanded training computes it, and
/// where the totals are exact an estimate from the groups alone with a bound on its distance.
class GroupedImpurity
{
  public:
    /// @param estimates whether estimate() may be called: only where the totals are exact
    GroupedImpurity(Criterion criterion, const PartitionGroups& groups, bool estimates)
        : estimates(estimates), impurity(criteria::classImpurityOf(criterion)), groups(groups),
          expanded(groups.groupOf.size())
    {
    }

    /// The impurity of the expanded vector, in partition order.
    double exact(const std::vector<double>& groupStats)
    {
        for (size_t j = 0; j < expanded.size(); ++j)
            expanded[j] = groupStats[groups.groupOf[j]];
        double total = 0.0;
        for (const double v : expanded)
            total += v;
        return impurity.ofWeights(expanded, total);
    }

    /// An estimate and a bound on its distance from exact(groupStats). The exact total is the
    /// groups' totals times their sizes, in any order. The impurity sums one term per partition,
    /// all of one sign, and the estimate one term per group times its size: both lie within
    /// (terms - 1) roundoffs of the true sum, relative to its size.
    struct Estimate
    {
        double value;
        double error;
    };
    Estimate estimate(const std::vector<double>& groupStats) const
    {
        double total = 0.0;
        for (size_t g = 0; g < groupStats.size(); ++g)
            total += static_cast<double>(groups.sizes[g]) * groupStats[g];
        if (total <= 0)
            return {0.0, 0.0};
        double sum = 0.0;
        for (size_t g = 0; g < groupStats.size(); ++g)
        {
            const double v = groupStats[g];
            if (v <= 0)
                continue;
            const double p = v / total;
            sum += static_cast<double>(groups.sizes[g]) * impurity.shareTerm(p);
        }
        const double terms = static_cast<double>(groups.groupOf.size() + groupStats.size() + 2);
        const double error = terms * kRoundoff * std::fabs(sum) + 4 * kRoundoff;
        return {impurity.ofShareTerms(sum), error};
    }

    const bool estimates;

  private:
    const criteria::ClassImpurity& impurity;
    const PartitionGroups& groups;
    std::vector<double> expanded;
};

/// A node of growth on grouped columns. Its positions are positions of the grouped columns; its
/// count and weight are those of its expanded columns, which the growth's rules read. Its
/// impurities may be estimates, within the errors beside them (0 where exact).
struct GroupedCandidate : UnivariateSplitCandidate
{
    double impurityError = 0.0;
    double leftImpurityError = 0.0;
    double rightImpurityError = 0.0;
};

/// What the growth compares a candidate's impurity and gain with, and whether it also orders
/// candidates by gain, which then must be exact.
struct GrowthRules
{
    double epsilon;
    double minGainSplit;
    bool exact;
};

/// The split search and children of univariate growth on sorted grouped columns.
class GroupedSplitter
{
  public:
    using Candidate = GroupedCandidate;
    using Stats = std::vector<double>;

    GroupedSplitter(const SortedColumns& columns, GroupedImpurity& impurity, size_t numGroups,
                    GrowthRules rules)
        : columns(columns), impurity(impurity), rules(rules), numGroups(numGroups),
          nodeStats(columns.values.size(), numGroups),
          bestSplitStats(columns.values.size(), 2 * numGroups)
    {
    }

    Candidate makeRoot()
    {
        const size_t n = columns.values.size();
        Stats totals(numGroups, 0.0);
        for (size_t p = 0; p < n; ++p)
            totals.at(columns.groups[p]) += static_cast<double>(columns.weights[p]);
        store(nodeStats, 0, n - 1, {&totals});
        Candidate root;
        root.start = 0;
        root.end = n - 1;
        root.count = expandedCount(0, n - 1);
        root.weight = rangeWeight(0, n - 1);
        root.impurity = impurity.exact(totals);
        root.upperBound = std::numeric_limits<double>::infinity();
        return root;
    }

    bool findBestSplit(Candidate& c, size_t minLeafSize)
    {
        left.assign(numGroups, 0.0);
        right = statsOf(c.start, c.end);
        if (c.count < 2 * minLeafSize || c.weight <= 0)
            return false;
        Search search;
        size_t firstUnmoved = c.start;
        const size_t startColumn = columns.expandedStart.at(c.start);
        const size_t endColumn = columns.expandedStart.at(c.end + 1);
        for (size_t p = c.start + 1; p <= c.end; ++p)
        {
            // Positions inside a grouped column tie, so the expanded scan visits no cut there.
            const size_t column = columns.expandedStart.at(p);
            if (column - startColumn < minLeafSize)
                continue;
            if (endColumn - column < minLeafSize)
                break;
            const float previous = columns.values[p - 1];
            const float value = columns.values[p];
            if (static_cast<float>(previous + kNeighbourTolerance) >= value)
                continue;
            for (; firstUnmoved < p; ++firstUnmoved)
            {
                const double w = static_cast<double>(columns.weights[firstUnmoved]);
                left.at(columns.groups[firstUnmoved]) += w;
                right.at(columns.groups[firstUnmoved]) -= w;
            }
            consider(c, p, search);
        }
        if (!search.found)
            return false;
        writeBest(c, search);
        return true;
    }

    std::vector<Candidate> makeChildren(const Candidate& c)
    {
        const double* childStats = bestSplitStats.find(c.start, c.end);
        if (childStats == nullptr)
            throw std::runtime_error("GroupedSplitter: no best split to make children of");
        left.assign(childStats, childStats + numGroups);
        right.assign(childStats + numGroups, childStats + 2 * numGroups);
        bestSplitStats.erase(c.start, c.end);
        nodeStats.erase(c.start, c.end);
        store(nodeStats, c.leftStart, c.leftEnd, {&left});
        store(nodeStats, c.rightStart, c.rightEnd, {&right});
        const auto child = [&c](size_t start, size_t end, size_t count, double weight,
                                double impurity, double impurityError, double upperBound) {
            Candidate node;
            node.depth = c.depth + 1;
            node.start = start;
            node.end = end;
            node.count = count;
            node.weight = weight;
            node.impurity = impurity;
            node.impurityError = impurityError;
            node.upperBound = upperBound;
            return node;
        };
        return {child(c.rightStart, c.rightEnd, c.rightCount, c.rightWeight, c.rightImpurity,
                      c.rightImpurityError, c.upperBound),
                child(c.leftStart, c.leftEnd, c.leftCount, c.leftWeight, c.leftImpurity,
                      c.leftImpurityError, c.threshold)};
    }

    void dropBestSplits() { bestSplitStats = RangeTable<double>(0, 2 * numGroups); }

    Stats statsOf(size_t start, size_t end) const
    {
        const double* stats = nodeStats.find(start, end);
        if (stats == nullptr)
            throw std::runtime_error("GroupedSplitter: no statistics for the range");
        return Stats(stats, stats + numGroups);
    }

    /// Weight of the expanded columns of positions [start, end].
    double rangeWeight(size_t start, size_t end) const
    {
        return columns.weightBefore.at(end + 1) - columns.weightBefore.at(start);
    }

    size_t expandedCount(size_t start, size_t end) const
    {
        return columns.expandedStart.at(end + 1) - columns.expandedStart.at(start);
    }

    /// As Splitter::cutThreshold, at the first position of the right side.
    double cutThreshold(size_t p) const
    {
        const float previous = columns.values.at(p - 1);
        const float value = columns.values.at(p);
        double threshold = 0.5 * static_cast<double>(previous) + 0.5 * static_cast<double>(value);
        if (threshold == static_cast<double>(value) || !std::isfinite(threshold))
            threshold = static_cast<double>(previous);
        return threshold;
    }

  private:
    /// The best cut so far: its position, and its score exactly or as an estimate.
    struct Search
    {
        bool found = false;
        size_t position = 0;
        double leftWeight = 0.0;
        double rightWeight = 0.0;
        bool exactKnown = false;
        double exact = 0.0;
        double estimate = 0.0;
        double error = 0.0;
    };

    static double cutScore(double wL, double impL, double wR, double impR)
    {
        return (-wR) * impR - impL * wL;
    }

    double exactScore(double wL, const Stats& l, double wR, const Stats& r)
    {
        return cutScore(wL, impurity.exact(l), wR, impurity.exact(r));
    }

    /// Keeps the cut before position p when its exact score beats the best one strictly, as the
    /// expanded scan does; an estimate decides wherever its bound settles the comparison.
    void consider(const Candidate& c, size_t p, Search& search)
    {
        const double wL = rangeWeight(c.start, p - 1);
        const double wR = rangeWeight(p, c.end);
        if (!impurity.estimates)
        {
            const double score = exactScore(wL, left, wR, right);
            if (search.found && search.exact >= score)
                return;
            keep(search, p, wL, wR, true, score, score, 0.0);
            return;
        }
        const GroupedImpurity::Estimate l = impurity.estimate(left);
        const GroupedImpurity::Estimate r = impurity.estimate(right);
        const double estimate = cutScore(wL, l.value, wR, r.value);
        const double size = wL * (std::fabs(l.value) + l.error) + wR * (std::fabs(r.value) + r.error);
        const double error = wL * l.error + wR * r.error + 8 * kRoundoff * size;
        if (search.found && estimate + error <= search.estimate - search.error)
            return;
        if (!search.found || estimate - error > search.estimate + search.error)
        {
            keep(search, p, wL, wR, false, 0.0, estimate, error);
            return;
        }
        // A cut whose sides are the best one's swapped scores the same bits: its terms are the
        // best one's, their order swapped in an addition. Small nodes meet such mirror cuts
        // often (a sample of one group between two of another).
        if (wL == search.rightWeight && wR == search.leftWeight && left == bestRight &&
            right == bestLeft)
            return;
        const double score = exactScore(wL, left, wR, right);
        if (!search.exactKnown)
        {
            search.exact = exactScore(search.leftWeight, bestLeft, search.rightWeight, bestRight);
            search.exactKnown = true;
        }
        if (search.exact >= score)
            return;
        keep(search, p, wL, wR, true, score, estimate, error);
    }

    void keep(Search& search, size_t p, double wL, double wR, bool exactKnown, double exact,
              double estimate, double error)
    {
        search = {true, p, wL, wR, exactKnown, exact, estimate, error};
        bestLeft = left;
        bestRight = right;
    }

    /// Writes the best cut into the candidate as Splitter::considerCut does and registers its
    /// sides' statistics. Its impurities and gain are exact where the growth reads them as they
    /// are; where it only compares them with its thresholds, estimates that their bounds place
    /// on one side do, and the exact values are taken where the bounds straddle a threshold.
    void writeBest(Candidate& c, const Search& search)
    {
        const size_t p = search.position;
        const double wL = search.leftWeight;
        const double wR = search.rightWeight;
        c.threshold = cutThreshold(p);
        c.leftStart = c.start;
        c.leftEnd = p - 1;
        c.leftCount = expandedCount(c.start, p - 1);
        c.leftWeight = wL;
        c.rightStart = p;
        c.rightEnd = c.end;
        c.rightCount = expandedCount(p, c.end);
        c.rightWeight = wR;
        setImpurity(c.leftImpurity, c.leftImpurityError, bestLeft);
        setImpurity(c.rightImpurity, c.rightImpurityError, bestRight);
        const Gain gain = gainOf(c);
        c.gain = gain.value;
        if (!settles(gain.value, gain.error, [this](double g) {
                return rules.minGainSplit > rules.epsilon + g;
            }))
        {
            makeExact(c.impurity, c.impurityError, statsOf(c.start, c.end));
            makeExact(c.leftImpurity, c.leftImpurityError, bestLeft);
            makeExact(c.rightImpurity, c.rightImpurityError, bestRight);
            c.gain = gainOf(c).value;
        }
        store(bestSplitStats, c.start, c.end, {&bestLeft, &bestRight});
    }

    /// Whether every value within `error` of `value` gives `rule` the answer `value` gives. Each
    /// rule is monotone in its value, so the two ends of the interval decide; the interval is
    /// widened by the rounding of its ends.
    template <typename Rule>
    static bool settles(double value, double error, Rule rule)
    {
        if (error == 0.0)
            return true;
        const double margin = error + 2 * kRoundoff * std::fabs(value);
        return rule(value - margin) == rule(value + margin);
    }

    /// The impurity of one side: an estimate where the growth's purity test is settled by it,
    /// else exact.
    void setImpurity(double& value, double& error, const Stats& stats)
    {
        if (rules.exact)
        {
            value = impurity.exact(stats);
            error = 0.0;
            return;
        }
        const GroupedImpurity::Estimate estimate = impurity.estimate(stats);
        value = estimate.value;
        error = estimate.error;
        if (!settles(value, error, [this](double v) { return v > rules.epsilon; }))
            makeExact(value, error, stats);
    }

    void makeExact(double& value, double& error, const Stats& stats)
    {
        if (error == 0.0)
            return;
        value = impurity.exact(stats);
        error = 0.0;
    }

    struct Gain
    {
        double value;
        double error;
    };
    /// The gain as Splitter::considerCut computes it, from the candidate's impurities, with a
    /// bound from theirs: the weight ratios are the same numbers either way.
    Gain gainOf(const Candidate& c) const
    {
        const double W = c.weight;
        const double rR = c.rightWeight / W;
        const double rL = c.leftWeight / W;
        const double decrease = c.impurity - (rR * c.rightImpurity + rL * c.leftImpurity);
        const double totalWeight = columns.weightBefore.back();
        const double share =
            totalWeight > 0 ? W / totalWeight
                            : static_cast<double>(c.count) /
                                  static_cast<double>(columns.expandedStart.back());
        const double size = std::fabs(c.impurity) + c.impurityError +
                            rR * (std::fabs(c.rightImpurity) + c.rightImpurityError) +
                            rL * (std::fabs(c.leftImpurity) + c.leftImpurityError);
        const double decreaseError = c.impurityError + rR * c.rightImpurityError +
                                     rL * c.leftImpurityError + 8 * kRoundoff * size;
        const bool exact =
            c.impurityError == 0.0 && c.leftImpurityError == 0.0 && c.rightImpurityError == 0.0;
        const double error =
            exact ? 0.0
                  : share * decreaseError +
                        4 * kRoundoff * share * (std::fabs(decrease) + decreaseError);
        return {share * decrease, error};
    }

    void store(RangeTable<double>& table, size_t start, size_t end,
               std::initializer_list<const Stats*> parts) const
    {
        double* row = table.store(start, end);
        for (const Stats* stats : parts)
            for (size_t g = 0; g < numGroups; ++g)
                *row++ = stats->at(g);
    }

    const SortedColumns& columns;
    GroupedImpurity& impurity;
    GrowthRules rules;
    size_t numGroups;
    RangeTable<double> nodeStats;
    RangeTable<double> bestSplitStats;
    Stats left;
    Stats right;
    Stats bestLeft;
    Stats bestRight;
};

/// The care columns of `feature`: the missing bin's statistics into `bins`, the finite columns
/// sorted, as the univariate discretizer orders them.
SortedColumns sortColumns(const CareSet& care, const arma::Mat<float>& X, std::uint64_t feature,
                          bool whole, GroupedBins& bins)
{
    const arma::Mat<float> row = trainingRow(care, X, feature);
    const PartitionGroups& groups = care.groups;
    std::vector<double> missingStats(groups.numGroups(), 0.0);
    size_t missingCount = 0;
    double missingWeight = 0.0;
    std::vector<float> finiteValues;
    std::vector<size_t> finiteColumns;
    for (arma::uword c = 0; c < row.n_elem; ++c)
    {
        const float value = row(0, c);
        const std::uint64_t g = care.trainLabels(c);
        if (std::isfinite(static_cast<double>(value)))
        {
            finiteValues.push_back(value);
            finiteColumns.push_back(c);
            continue;
        }
        const double w = static_cast<double>(care.trainWeights(c));
        missingStats.at(g) += w;
        missingWeight = addRepeatedly(missingWeight, w, groups.sizes.at(g), whole);
        missingCount += groups.sizes.at(g);
    }
    const std::vector<size_t> order = sample_order::orderByValue(finiteValues);
    SortedColumns sorted;
    sorted.values.reserve(order.size());
    sorted.weights.reserve(order.size());
    sorted.groups.reserve(order.size());
    sorted.expandedStart.reserve(order.size() + 1);
    sorted.weightBefore.reserve(order.size() + 1);
    sorted.expandedStart.assign(1, 0);
    sorted.weightBefore.assign(1, 0.0);
    for (const size_t k : order)
    {
        const size_t c = finiteColumns.at(k);
        const std::uint64_t g = care.trainLabels(c);
        const float w = care.trainWeights(c);
        sorted.values.push_back(finiteValues.at(k));
        sorted.weights.push_back(w);
        sorted.groups.push_back(g);
        sorted.expandedStart.push_back(sorted.expandedStart.back() + groups.sizes.at(g));
        sorted.weightBefore.push_back(addRepeatedly(sorted.weightBefore.back(),
                                                    static_cast<double>(w), groups.sizes.at(g),
                                                    whole));
    }
    bins.groupStats.assign(1, missingStats);
    bins.counts.assign(1, missingCount);
    bins.weights.assign(1, missingWeight);
    return sorted;
}

/// The grown tree's leaves as regular bins, ahead of the missing bin already in `bins`.
void summarizeLeaves(std::vector<size_t> cuts, const GroupedSplitter& splitter,
                     const PartitionGroups& groups, size_t numPositions, GroupedBins& bins)
{
    std::sort(cuts.begin(), cuts.end());
    std::vector<std::vector<double>> stats;
    std::vector<size_t> counts;
    std::vector<double> weights;
    for (size_t k = 0; k <= cuts.size(); ++k)
    {
        const size_t start = k == 0 ? 0 : cuts[k - 1];
        const size_t next = k < cuts.size() ? cuts[k] : numPositions;
        stats.push_back(splitter.statsOf(start, next - 1));
        counts.push_back(splitter.expandedCount(start, next - 1));
        weights.push_back(splitter.rangeWeight(start, next - 1));
        bins.predictions.push_back(groups.firstLargestPartition(stats.back()));
        bins.thresholds.push_back(k < cuts.size() ? splitter.cutThreshold(cuts[k])
                                                  : std::numeric_limits<double>::infinity());
    }
    bins.groupStats.insert(bins.groupStats.begin(), stats.begin(), stats.end());
    bins.counts.insert(bins.counts.begin(), counts.begin(), counts.end());
    bins.weights.insert(bins.weights.begin(), weights.begin(), weights.end());
}

} // namespace

GroupedBins growGroupedBins(Criterion criterion, const CareSet& care, const arma::Mat<float>& X,
                            std::uint64_t feature, const DiscretizerParams& params,
                            std::uint64_t maxLeafNodes)
{
    if (!criteria::isClassification(criterion))
        throw std::invalid_argument("growGroupedBins: routings grow with Gini or Entropy");
    if (feature >= X.n_rows)
        throw std::invalid_argument("features(0) must be < X.n_rows");
    const bool whole = wholeWeights(care);
    GroupedBins bins;
    bins.feature = feature;
    const SortedColumns columns = sortColumns(care, X, feature, whole, bins);
    if (columns.values.empty())
        return bins;

    // Estimates save work only where groups are fewer than partitions.
    const bool estimates = whole && care.groups.numGroups() < care.groups.groupOf.size();
    GroupedImpurity impurity(criterion, care.groups, estimates);
    DiscretizerParams limits = params;
    limits.maxLeafNodes = maxLeafNodes;
    const TreeGrower<GroupedCandidate> grower(limits);
    // Under a leaf limit the growth orders its candidates by gain.
    const GrowthRules rules{grower.epsilon, grower.limits.minGainSplit,
                            !estimates || maxLeafNodes != 0};
    GroupedSplitter splitter(columns, impurity, care.groups.numGroups(), rules);
    std::vector<size_t> cuts;
    GroupedCandidate root = splitter.makeRoot();
    grower.grow(
        root,
        [&splitter](GroupedCandidate& c, size_t leafSize) {
            return splitter.findBestSplit(c, leafSize);
        },
        [&splitter](GroupedCandidate& c) { return splitter.makeChildren(c); },
        [&cuts](GroupedCandidate& parent, std::vector<GroupedCandidate>&) {
            cuts.push_back(parent.rightStart);
        });
    splitter.dropBestSplits();
    summarizeLeaves(std::move(cuts), splitter, care.groups, columns.values.size(), bins);
    return bins;
}

std::vector<std::uint64_t> binToPartitionMap(const GroupedBins& bins,
                                             const PartitionGroups& groups)
{
    std::vector<std::uint64_t> map;
    for (const std::vector<double>& stats : bins.groupStats)
        map.push_back(groups.firstLargestPartition(stats));
    return map;
}

std::unique_ptr<ClassificationDiscretizer> expandedDiscretizer(Criterion criterion,
                                                               const GroupedBins& bins,
                                                               const PartitionGroups& groups)
{
    if (bins.empty())
        throw std::invalid_argument("expandedDiscretizer: the bins were never grown");
    auto discretizer = makeClassificationDiscretizer(criterion, DiscretizerInputKind::Numeric);
    auto& univariate = dynamic_cast<UnivariateDiscretizer<double, size_t>&>(*discretizer);
    const size_t numBins = bins.groupStats.size();
    univariate.featureIndex = bins.feature;
    univariate.thresholds = bins.thresholds;
    univariate.binPredictions = bins.predictions;
    univariate.missingStats = groups.expand(bins.groupStats.back());
    univariate.missingCount = bins.counts.back();
    univariate.missingWeight = bins.weights.back();
    univariate.treeState = 2;
    univariate.numLeaves = numBins - 1;
    univariate.leafSampleCounts = bins.counts;
    univariate.leafNodeWeights = bins.weights;
    univariate.leafStats.reserve(numBins);
    for (const std::vector<double>& stats : bins.groupStats)
        univariate.leafStats.push_back(groups.expand(stats));
    univariate.inSampleDiscretizations.assign(numBins, {});
    univariate.trained = 1;
    return discretizer;
}

} // namespace rebranch
