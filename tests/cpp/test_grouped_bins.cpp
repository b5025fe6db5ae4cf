// Candidate routings grown on grouped care columns against the univariate discretizer trained on
// the expanded columns, one per (care sample, target partition): the same bins, statistics,
// counts and weights, bit for bit.
#include "core/discretize/univariate_classification_discretizer.hpp"
#include "core/split/splitter_criterion.hpp"
#include "refine/grouped_bins.hpp"

#include "tests/cpp/test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace rebranch;
using criteria::Criterion;
using discretize::UnivariateClassificationDiscretizer;
using orvex::DiscretizerParams;
using split::EntropySplitter;
using split::GiniSplitter;
using split::splitterCriterion;

namespace
{

/// A random care set over one feature and its expanded training columns.
struct GroupedCase
{
    arma::Mat<float> X; ///< 1 x care samples
    // Its trainLabels hold group numbers, not partitions; groups.groupOf translates from partition
    // to group.
    CareSet care;
    // The three expanded arrays run in parallel, with one entry per pair of a care sample and a
    // partition it targets. Their labels are partitions, not groups.
    arma::Mat<float> expandedX;
    arma::Row<arma::uword> expandedLabels;
    arma::Row<float> expandedWeights;
    std::string description;
};

enum class Weights
{
    Unit,
    // Drawn from 0 to 3, so samples of zero weight occur, while sums of the weights stay exact.
    Whole,
    // Multiples of 1/97 up to 999/97, rounded to float, so a different order of addition can show
    // in the last bits of a sum.
    Fractional
};

/// Values from a few levels, half of them mirrored with mirrored targets, so that many cuts tie
/// exactly in score; a few values are not finite.
GroupedCase randomCase(std::mt19937_64& rng, Weights weights)
{
    std::uniform_int_distribution<std::uint64_t> partitionsOf(2, 40);
    const std::uint64_t numPartitions = partitionsOf(rng);
    const std::uint64_t numKeys = std::uniform_int_distribution<std::uint64_t>(1, 4)(rng);
    // There are at most four distinct keys, so with more than four partitions some must share a
    // group.
    std::vector<std::uint64_t> keys;
    for (std::uint64_t j = 0; j < numPartitions; ++j)
        keys.push_back(std::uniform_int_distribution<std::uint64_t>(0, numKeys - 1)(rng));
    GroupedCase c;
    c.care.groups = PartitionGroups::byKey(keys);
    c.care.numPartitions = numPartitions;
    // A key that was never drawn forms no group, so m can be below numKeys: two partitions give at
    // most two groups even with four possible keys.
    const std::uint64_t m = c.care.groups.numGroups();

    const std::uint64_t n = std::uniform_int_distribution<std::uint64_t>(1, 200)(rng);
    const bool mirrored = rng() % 2 == 0;
    const int levels = std::uniform_int_distribution<int>(2, 12)(rng);
    std::vector<float> values;
    std::vector<std::vector<std::uint64_t>> targets;
    for (std::uint64_t i = 0; i < n; ++i)
    {
        // Sample 0 is even and never a mirror, so values.back() and targets.back() exist whenever
        // this is true.
        const bool mirror = mirrored && i % 2 == 1;
        std::vector<std::uint64_t> groups;
        if (mirror)
        {
            values.push_back(-values.back());
            // Reflects the group numbers: with m = 3, {0, 1} becomes {2, 1}. The reflection
            // reverses their order, and the binary search further down needs them ascending, hence
            // the sort.
            for (const std::uint64_t g : targets.back())
                groups.push_back(m - 1 - g);
            std::sort(groups.begin(), groups.end());
        }
        else
        {
            const int level = std::uniform_int_distribution<int>(-levels, levels)(rng);
            const std::uint64_t draw = rng() % 40;
            // Multiples of 0.25 this small are exact in float, so a mirrored value is the exact
            // opposite and midpoints between levels carry no rounding.
            values.push_back(draw == 0   ? kNaN
                             : draw == 1 ? kInf
                                         : static_cast<float>(level) * 0.25f);
            // The last group is forced in when no other was picked, so every sample has a target
            // and yields at least one training column.
            for (std::uint64_t g = 0; g < m; ++g)
                if (rng() % 2 == 0 || (g + 1 == m && groups.empty()))
                    groups.push_back(g);
        }
        targets.push_back(groups);
    }

    c.X = arma::Mat<float>(arma::Row<float>(values));
    std::vector<float> expandedValues;
    std::vector<arma::uword> expandedLabels;
    std::vector<float> expandedWeights;
    std::vector<arma::uword> labels;
    std::vector<float> columnWeights;
    c.care.columnStarts.assign(1, 0);
    // Writes each sample in both forms side by side. Its weight is drawn once and repeated on all
    // its columns in either form.
    for (std::uint64_t i = 0; i < n; ++i)
    {
        const float w = weights == Weights::Unit    ? 1.0f
                        : weights == Weights::Whole ? static_cast<float>(rng() % 4)
                                                    : static_cast<float>(rng() % 1000) / 97.0f;
        c.care.samples.push_back(i);
        c.care.weights.push_back(w);
        // Grouped form, one column per target group. Sample i owns the columns from
        // columnStarts[i] up to but excluding columnStarts[i + 1], which is why the list starts
        // with a 0 and ends with n + 1 entries.
        for (const std::uint64_t g : targets[i])
        {
            labels.push_back(g);
            columnWeights.push_back(w);
        }
        c.care.columnStarts.push_back(labels.size());
        // Expanded form, one column per partition whose group is a target, in increasing partition
        // order. With groupOf {0, 1, 0} and target group 0, the single grouped column becomes two,
        // labelled 0 and 2.
        for (std::uint64_t j = 0; j < numPartitions; ++j)
            if (std::binary_search(targets[i].begin(), targets[i].end(),
                                   c.care.groups.groupOf[j]))
            {
                expandedValues.push_back(values[i]);
                expandedLabels.push_back(j);
                expandedWeights.push_back(w);
            }
    }
    c.care.trainLabels = arma::Row<arma::uword>(labels);
    c.care.trainWeights = arma::Row<float>(columnWeights);
    c.expandedX = arma::Mat<float>(arma::Row<float>(expandedValues));
    c.expandedLabels = arma::Row<arma::uword>(expandedLabels);
    c.expandedWeights = arma::Row<float>(expandedWeights);
    c.description = std::to_string(n) + " samples, " + std::to_string(numPartitions) +
                    " partitions in " + std::to_string(m) + " groups" +
                    (mirrored ? ", mirrored" : "");
    return c;
}

template <typename S>
void expectSameBins(const GroupedCase& c, const DiscretizerParams& params,
                    std::uint64_t maxLeafNodes, const std::string& label)
{
    // The reference side treats partitions as classes and gets the same limits as growGroupedBins,
    // so a difference can only come from the grouping.
    UnivariateClassificationDiscretizer<S> expanded;
    expanded.Train(c.expandedX, arma::Col<arma::uword>{0}, c.expandedLabels, c.care.numPartitions,
                   params.minLeafSize, params.minGainSplit, params.maxDepth, maxLeafNodes,
                   c.expandedWeights);
    const Criterion criterion = splitterCriterion<S>;
    const GroupedBins bins = growGroupedBins(criterion, c.care, c.X, 0, params, maxLeafNodes);
    // Both sides must agree on whether there are bins at all. A failed ASSERT leaves only this
    // function, so the caller's later rounds still run.
    ASSERT_EQ(bins.empty(), expanded.trained != 1) << label;
    if (bins.empty())
        return;
    // Must precede the comparisons: inSampleDiscretizations is compared in the state this call
    // leaves it in.
    expanded.releaseSampleLists();
    const auto grouped = expandedDiscretizer(criterion, bins, c.care.groups);
    // A cast to a reference throws std::bad_cast if the object was built for another splitter, so
    // this also checks that the criterion chose the right type.
    const auto& mine = dynamic_cast<const UnivariateClassificationDiscretizer<S>&>(*grouped);
    EXPECT_EQ(mine.thresholds, expanded.thresholds) << label;
    EXPECT_EQ(mine.binPredictions, expanded.binPredictions) << label;
    EXPECT_EQ(mine.leafStats, expanded.leafStats) << label;
    EXPECT_EQ(mine.leafSampleCounts, expanded.leafSampleCounts) << label;
    EXPECT_EQ(mine.leafNodeWeights, expanded.leafNodeWeights) << label;
    EXPECT_EQ(mine.missingStats, expanded.missingStats) << label;
    EXPECT_EQ(mine.missingCount, expanded.missingCount) << label;
    EXPECT_EQ(mine.missingWeight, expanded.missingWeight) << label;
    EXPECT_EQ(mine.numLeaves, expanded.numLeaves) << label;
    EXPECT_EQ(mine.inSampleDiscretizations, expanded.inSampleDiscretizations) << label;
    // max_element returns the first of equal maxima, so statistics {1, 3, 3} give partition 1. The
    // map computed from groups must break ties the same way, towards the lowest partition.
    std::vector<std::uint64_t> firstLargestPerBin;
    for (const std::vector<double>& stats : expanded.leafStats)
        firstLargestPerBin.push_back(
            std::max_element(stats.begin(), stats.end()) - stats.begin());
    EXPECT_EQ(binToPartitionMap(bins, c.care.groups), firstLargestPerBin) << label;
}

class GroupedBinsMatchExpandedTraining : public ::testing::TestWithParam<Weights>
{
};

TEST_P(GroupedBinsMatchExpandedTraining, OnRandomCareSets)
{
    // Fixed seeds 17, 18 and 19 for the three weight kinds make a failing round repeatable from
    // its label.
    std::mt19937_64 rng(17 + static_cast<int>(GetParam()));
    for (int round = 0; round < 300; ++round)
    {
        const GroupedCase c = randomCase(rng, GetParam());
        DiscretizerParams params;
        params.minLeafSize = 1 + rng() % 4;
        // A third of the rounds set a depth of 3, and independently a third cap the leaves at 2 to
        // 6, so the limits are met alone, together and not at all.
        params.maxDepth = rng() % 3 == 0 ? 3 : 0;
        // Half the rounds without a gain threshold, so that estimates meet it at zero gain too.
        params.minGainSplit = rng() % 2 == 0 ? 0.0 : 1e-7;
        const std::uint64_t maxLeafNodes = rng() % 3 == 0 ? 2 + rng() % 5 : 0;
        const std::string label = "round " + std::to_string(round) + ": " + c.description;
        expectSameBins<GiniSplitter>(c, params, maxLeafNodes, label + ", gini");
        expectSameBins<EntropySplitter>(c, params, maxLeafNodes, label + ", entropy");
    }
}

INSTANTIATE_TEST_SUITE_P(Weights, GroupedBinsMatchExpandedTraining,
                         ::testing::Values(Weights::Unit, Weights::Whole, Weights::Fractional));

TEST(GroupedBins, PartitionGroupsNumberGroupsByTheirFirstPartition)
{
    // Key 7 appears first and becomes group 0, key 3 group 1 and key 9 group 2, whatever the size
    // of the keys.
    const PartitionGroups groups = PartitionGroups::byKey({7, 3, 7, 9, 3});
    EXPECT_EQ(groups.groupOf, (std::vector<std::uint64_t>{0, 1, 0, 2, 1}));
    EXPECT_EQ(groups.sizes, (std::vector<std::uint64_t>{2, 2, 1}));
    EXPECT_EQ(groups.firstPartition, (std::vector<std::uint64_t>{0, 1, 3}));
    // Takes one value per group and repeats it for each partition: partition 2 belongs to group 0
    // and gets 0.5, partition 3 to group 2 and gets 1.0.
    EXPECT_EQ(groups.expand({0.5, 2.0, 1.0}), (std::vector<double>{0.5, 2.0, 0.5, 1.0, 2.0}));
    // Groups 1 and 2 tie for the largest value: the lowest partition among them wins.
    EXPECT_EQ(groups.firstLargestPartition({0.0, 2.0, 2.0}), 1u);
    // Two groups tie here, holding partitions {0, 1} and {2}; the answer is a partition, not a
    // group number.
    EXPECT_EQ(PartitionGroups::byKey({4, 4, 1}).firstLargestPartition({1.0, 1.0}), 0u);
}

} // namespace
