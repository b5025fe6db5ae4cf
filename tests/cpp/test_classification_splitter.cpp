// The generic univariate split search through the Gini and entropy splitters.
#include "core/split/classification_splitter.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <random>

using split::ClassificationSplitter;
using split::EntropySplitter;
using split::GiniSplitter;
using split::RangeTable;
using split::UnivariateSplitCandidate;

namespace
{

/// Sorted inputs of one splitter; unit weights unless given.
struct Samples
{
    Samples(std::vector<float> v, std::vector<arma::uword> y, std::vector<float> w = {})
        : values(v), labels(y), weights(w.empty() ? std::vector<float>(v.size(), 1.0f) : w)
    {
    }
    arma::Row<float> values;
    arma::Row<arma::uword> labels;
    arma::Row<float> weights;
};

GiniSplitter gini(const Samples& s, size_t numClasses = 2)
{
    return GiniSplitter(s.values, s.weights, numClasses, s.labels);
}

} // namespace

TEST(ClassificationSplitter, RootCountsClassWeights)
{
    const Samples s({1, 2, 3, 4}, {0, 1, 1, 1}, {2, 1, 1, 1});
    GiniSplitter splitter = gini(s);
    const UnivariateSplitCandidate root = splitter.makeRootCandidate();
    EXPECT_EQ(root.count, 4u);
    EXPECT_EQ(root.end, 3u);
    EXPECT_DOUBLE_EQ(root.weight, 5.0);
    EXPECT_EQ(root.upperBound, std::numeric_limits<double>::infinity());
    EXPECT_EQ(splitter.getPartitionStats(root), (std::vector<double>{2, 3}));
    EXPECT_DOUBLE_EQ(root.impurity, 1.0 - (0.4 * 0.4 + 0.6 * 0.6));
}

TEST(ClassificationSplitter, NoSplitForTinyEqualOrWeightlessNodes)
{
    const Samples one({1}, {0});
    GiniSplitter a = gini(one);
    UnivariateSplitCandidate root = a.makeRootCandidate();
    EXPECT_FALSE(a.findBestSplit(root, 1));

    const Samples equal({2, 2, 2, 2}, {0, 1, 0, 1});
    GiniSplitter b = gini(equal);
    root = b.makeRootCandidate();
    EXPECT_FALSE(b.findBestSplit(root, 1));

    const Samples weightless({1, 2}, {0, 1}, {0, 0});
    GiniSplitter c = gini(weightless);
    root = c.makeRootCandidate();
    EXPECT_FALSE(c.findBestSplit(root, 1));

    const Samples three({1, 2, 3}, {0, 1, 0});
    GiniSplitter d = gini(three);
    root = d.makeRootCandidate();
    EXPECT_FALSE(d.findBestSplit(root, 2)) << "3 samples cannot give two leaves of 2";
}

TEST(ClassificationSplitter, SinglePrecisionNeighbourTolerance)
{
    struct Case
    {
        float low, high;
        bool separated;
    };
    for (const Case& c : {Case{1.0f, 1.0000001192092896f, false},
                          Case{1.0f, 1.000000238418579f, true}, Case{0.0f, 1e-7f, false},
                          Case{0.0f, 2e-7f, true}})
    {
        const Samples s({c.low, c.high}, {0, 1});
        GiniSplitter splitter = gini(s);
        UnivariateSplitCandidate root = splitter.makeRootCandidate();
        EXPECT_EQ(splitter.findBestSplit(root, 1), c.separated)
            << c.low << " vs " << c.high;
    }
}

TEST(ClassificationSplitter, ThresholdIsMidpointAndLeftmostTieWins)
{
    // Cuts after position 0 and after position 2 both leave one misplaced sample: equal scores.
    const Samples s({1, 3, 5, 7}, {0, 1, 1, 0});
    GiniSplitter splitter = gini(s);
    UnivariateSplitCandidate root = splitter.makeRootCandidate();
    ASSERT_TRUE(splitter.findBestSplit(root, 1));
    EXPECT_EQ(root.leftEnd, 0u);
    EXPECT_EQ(root.rightStart, 1u);
    EXPECT_DOUBLE_EQ(root.threshold, 2.0);
}

TEST(ClassificationSplitter, ThresholdOfHugeNeighboursStaysFiniteAndBetweenThem)
{
    // Each value is halved before the addition, so the largest floats do not overflow.
    const float big = std::numeric_limits<float>::max();
    const float below = std::nextafter(big, 0.0f);
    const Samples s({below, big}, {0, 1});
    GiniSplitter splitter = gini(s);
    UnivariateSplitCandidate root = splitter.makeRootCandidate();
    ASSERT_TRUE(splitter.findBestSplit(root, 1));
    EXPECT_LT(root.threshold, static_cast<double>(big));
    EXPECT_GE(root.threshold, static_cast<double>(below));
}

TEST(ClassificationSplitter, MinLeafSizeBoundsTheScan)
{
    // With leaf size 2 only the middle cut is admissible, although the first cut is purer.
    const Samples s({1, 2, 3, 4}, {0, 1, 1, 1});
    GiniSplitter splitter = gini(s);
    UnivariateSplitCandidate root = splitter.makeRootCandidate();
    ASSERT_TRUE(splitter.findBestSplit(root, 2));
    EXPECT_EQ(root.leftCount, 2u);
    EXPECT_EQ(root.rightCount, 2u);

    UnivariateSplitCandidate again = splitter.makeRootCandidate();
    ASSERT_TRUE(splitter.findBestSplit(again, 1));
    EXPECT_EQ(again.leftCount, 1u);
}

TEST(ClassificationSplitter, GainIsScaledByNodeWeightShare)
{
    // Root: a pure cut of [0,0,1,1] removes Gini 0.5. A child holding half the samples with the
    // same decrease has gain 0.25.
    const Samples root4({1, 2, 3, 4}, {0, 0, 1, 1});
    GiniSplitter a = gini(root4);
    UnivariateSplitCandidate root = a.makeRootCandidate();
    ASSERT_TRUE(a.findBestSplit(root, 1));
    EXPECT_DOUBLE_EQ(root.gain, 0.5);

    const Samples s({1, 2, 3, 4}, {0, 1, 1, 1});
    GiniSplitter b = gini(s);
    UnivariateSplitCandidate parent = b.makeRootCandidate();
    ASSERT_TRUE(b.findBestSplit(parent, 2)); // forced cut into [0,1] and [1,1]
    const auto children = b.makeChildren(parent);
    UnivariateSplitCandidate left = children[1];
    ASSERT_TRUE(b.findBestSplit(left, 1));
    EXPECT_DOUBLE_EQ(left.gain, 0.5 * 0.5);
}

TEST(ClassificationSplitter, ChildrenComeRightFirstWithBounds)
{
    const Samples s({1, 3}, {0, 1});
    GiniSplitter splitter = gini(s);
    UnivariateSplitCandidate root = splitter.makeRootCandidate();
    ASSERT_TRUE(splitter.findBestSplit(root, 1));
    const auto children = splitter.makeChildren(root);
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0].start, 1u);
    EXPECT_EQ(children[0].upperBound, std::numeric_limits<double>::infinity());
    EXPECT_EQ(children[1].start, 0u);
    EXPECT_DOUBLE_EQ(children[1].upperBound, 2.0);
    EXPECT_EQ(children[1].depth, 1u);
    EXPECT_EQ(splitter.getPartitionStats(children[1]), (std::vector<double>{1, 0}));
    EXPECT_EQ(splitter.leafValue(children[0]), 1u);
}

TEST(ClassificationSplitter, FailuresCarryTheirMessages)
{
    const Samples s({1, 2}, {0, 1});
    GiniSplitter splitter = gini(s);
    UnivariateSplitCandidate root = splitter.makeRootCandidate();
    try
    {
        splitter.makeChildren(root);
        FAIL() << "makeChildren without a search must throw";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Cannot make children for a class that has not found a best split");
    }
    UnivariateSplitCandidate unknown = root;
    unknown.start = 1;
    EXPECT_THROW(splitter.getPartitionStats(unknown), std::runtime_error);
}

TEST(ClassificationSplitter, LeafValueTakesLowestClassOnTies)
{
    const Samples s({1, 2, 3, 4, 5, 6}, {0, 1, 2, 0, 1, 2});
    GiniSplitter splitter = gini(s, 3);
    const UnivariateSplitCandidate root = splitter.makeRootCandidate();
    EXPECT_EQ(splitter.leafValue(root), 0u);
}

TEST(ClassificationSplitter, EntropyAndGiniCanChooseDifferentCuts)
{
    // Both criteria run the same scan; the entropy score of an even split is 1 bit.
    const Samples s({1, 2, 3, 4}, {0, 0, 1, 1});
    EntropySplitter splitter(s.values, s.weights, 2, s.labels);
    UnivariateSplitCandidate root = splitter.makeRootCandidate();
    EXPECT_DOUBLE_EQ(root.impurity, 1.0);
    ASSERT_TRUE(splitter.findBestSplit(root, 1));
    EXPECT_DOUBLE_EQ(root.gain, 1.0);
    EXPECT_DOUBLE_EQ(root.threshold, 2.5);
}

// The scan's two-class Gini rounds as the general one: every bit, for the weights a cut sees
// (empty sides, one class only, fractions that do not divide evenly).
TEST(GiniSplitter, TwoClassImpurityIsTheGeneralOneBitForBit)
{
    const Samples s({1, 2}, {0, 1});
    GiniSplitter splitter = gini(s);
    std::mt19937 rng(8);
    std::uniform_real_distribution<double> weight(0.0, 10.0);
    std::vector<std::vector<double>> cases{{0, 0}, {0, 3}, {5, 0}, {1, 2}, {1e-300, 3}, {7, 7}};
    for (int k = 0; k < 1000; ++k)
        cases.push_back({weight(rng), weight(rng)});
    for (const std::vector<double>& stats : cases)
    {
        const double total = stats[0] + stats[1];
        EXPECT_EQ(splitter.impurity(stats, 0, 1), split::giniImpurity(stats, total))
            << stats[0] << ", " << stats[1];
    }
}

// The table of range statistics holds the current nodes only: a split node's row is reused by a
// child, and only the ranges stored since are found.
TEST(RangeTable, ErasedRangesAreForgottenAndTheirRowsReused)
{
    RangeTable<double> table(10, 2);
    double* parent = table.store(0, 9);
    parent[0] = 1;
    table.erase(0, 9);
    EXPECT_EQ(table.find(0, 9), nullptr);

    double* left = table.store(0, 4);
    EXPECT_EQ(left, parent) << "the erased row is reused";
    left[0] = 3;
    table.store(5, 9)[0] = 4;
    EXPECT_EQ(table.find(0, 4)[0], 3);
    EXPECT_EQ(table.find(5, 9)[0], 4);
    EXPECT_EQ(table.find(0, 9), nullptr) << "same start, other end";
    EXPECT_EQ(table.find(10, 12), nullptr);

    EXPECT_THROW(table.store(0, 2), std::logic_error);
    EXPECT_THROW(table.store(10, 12), std::out_of_range);
}

// Few ranges are found by searching their starts, many through a table of positions: either way
// every held range is found with its row and no forgotten one is, against a map of what was
// stored, through a growth that splits ranges past the point where the table is built.
TEST(RangeTable, FindsWhatAMapOfTheHeldRangesHoldsAsRangesMultiply)
{
    constexpr size_t n = 64;
    RangeTable<double> table(n, 1);
    std::map<size_t, size_t> held{{0, n - 1}}; // start -> end
    table.store(0, n - 1)[0] = 0;
    std::mt19937 rng(4);
    for (int step = 0; step < 60; ++step)
    {
        auto range = std::next(held.begin(), static_cast<long>(rng() % held.size()));
        const auto [start, end] = *range;
        if (start == end)
            continue;
        const size_t cut = start + 1 + rng() % (end - start);
        table.erase(start, end);
        held.erase(range);
        for (const auto& [first, last] : {std::pair{start, cut - 1}, std::pair{cut, end}})
        {
            table.store(first, last)[0] = static_cast<double>(first * 1000 + last);
            held[first] = last;
        }
        for (size_t first = 0; first < n; ++first)
        {
            const auto it = held.find(first);
            for (const size_t last : {first, n - 1})
            {
                const double* row = table.find(first, last);
                if (it != held.end() && it->second == last)
                    ASSERT_TRUE(row != nullptr && *row == first * 1000 + last) << first;
                else
                    ASSERT_EQ(row, nullptr) << first << ".." << last;
            }
        }
    }
    EXPECT_GT(held.size(), 20u) << "the growth went past the searched ranges";
}

TEST(ClassificationSplitter, ASplitNodeLeavesNoStatistics)
{
    const Samples s({1, 3}, {0, 1});
    GiniSplitter splitter = gini(s);
    UnivariateSplitCandidate root = splitter.makeRootCandidate();
    ASSERT_TRUE(splitter.findBestSplit(root, 1));
    splitter.makeChildren(root);
    EXPECT_THROW(splitter.getPartitionStats(root), std::runtime_error);
    EXPECT_THROW(splitter.makeChildren(root), std::runtime_error) << "its best split is gone too";
}

// Once growth is done, the best splits of the leaves go; their statistics, which the bins are
// made of, stay.
TEST(ClassificationSplitter, DroppedBestSplitsKeepTheLeafStatistics)
{
    const Samples s({1, 2, 3}, {0, 1, 1}, {2, 1, 1});
    GiniSplitter splitter = gini(s);
    UnivariateSplitCandidate root = splitter.makeRootCandidate();
    ASSERT_TRUE(splitter.findBestSplit(root, 1));
    splitter.dropBestSplits();
    EXPECT_THROW(splitter.makeChildren(root), std::runtime_error);
    EXPECT_EQ(splitter.getPartitionStats(root), (std::vector<double>{2, 2}));
}

// A split's threshold is the cut threshold of its right child's first position, which is how
// bins get their bounds back from the cut positions alone.
TEST(ClassificationSplitter, CutThresholdIsTheSplitThreshold)
{
    const Samples s({1, 2, 4, 5}, {0, 0, 1, 1});
    GiniSplitter splitter = gini(s);
    UnivariateSplitCandidate root = splitter.makeRootCandidate();
    ASSERT_TRUE(splitter.findBestSplit(root, 1));
    EXPECT_EQ(root.threshold, 3.0);
    EXPECT_EQ(splitter.cutThreshold(root.rightStart), root.threshold);
}
