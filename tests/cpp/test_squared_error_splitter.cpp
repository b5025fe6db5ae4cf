// The squared-error criterion: running sums, weighted variance, means as leaf values, and the
// generic search driven by them.
#include "core/split/squared_error_splitter.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using split::SquaredErrorSplitter;
using split::UnivariateSplitCandidate;

namespace
{

/// Sorted inputs of one splitter; unit weights unless given.
struct Samples
{
    // An empty w stands for unit weights, one for each value. Weights that are given are taken as
    // they are, so the caller must supply as many as there are values, already in the sorted
    // order.
    Samples(std::vector<float> v, std::vector<float> y, std::vector<float> w = {})
        : values(v), targets(y), weights(w.empty() ? std::vector<float>(v.size(), 1.0f) : w)
    {
    }
    arma::Row<float> values;
    arma::Row<float> targets;
    arma::Row<float> weights;
};

// The splitter takes weights before targets, the reverse of the Samples constructor. Both are rows
// of float, so swapping them would still compile and give wrong sums.
SquaredErrorSplitter splitterOf(const Samples& s)
{
    return SquaredErrorSplitter(s.values, s.weights, s.targets);
}

} // namespace

TEST(SquaredErrorSplitter, RootStatsVarianceAndMean)
{
    // Targets 1 and 3: S1 = 4, S2 = 1 + 9 = 10, variance 10/2 - 2^2 = 1, mean 2.
    const Samples s({1, 2}, {1, 3});
    SquaredErrorSplitter splitter = splitterOf(s);
    const UnivariateSplitCandidate root = splitter.makeRootCandidate();
    // The statistics are the pair S1, S2. Exact comparison works because these small whole numbers
    // have exact floating-point forms.
    EXPECT_EQ(splitter.getPartitionStats(root), (std::vector<double>{4, 10}));
    EXPECT_DOUBLE_EQ(root.impurity, 1.0);
    EXPECT_DOUBLE_EQ(splitter.partitionImpurity(root), 1.0);
    EXPECT_EQ(splitter.leafValue(root), 2.0f);
    // The root has no cut above it, so its range is open to +infinity.
    EXPECT_EQ(root.upperBound, std::numeric_limits<double>::infinity());
}

TEST(SquaredErrorSplitter, WeightsEnterBothSums)
{
    // Weights 3 and 1 on targets 2 and 6: S1 = 6 + 6 = 12, S2 = 12 + 36 = 48, W = 4,
    // mean 3, variance 48/4 - 9 = 3.
    const Samples s({1, 2}, {2, 6}, {3, 1});
    SquaredErrorSplitter splitter = splitterOf(s);
    const UnivariateSplitCandidate root = splitter.makeRootCandidate();
    EXPECT_EQ(splitter.getPartitionStats(root), (std::vector<double>{12, 48}));
    EXPECT_DOUBLE_EQ(root.weight, 4.0);
    EXPECT_DOUBLE_EQ(root.impurity, 3.0);
    EXPECT_EQ(splitter.leafValue(root), 3.0f);
}

TEST(SquaredErrorSplitter, PureCutBetweenTwoLevels)
{
    // Targets 1, 1, 5, 5: the root variance 4 vanishes in both children, so the gain is 4.
    const Samples s({1, 2, 3, 4}, {1, 1, 5, 5});
    SquaredErrorSplitter splitter = splitterOf(s);
    UnivariateSplitCandidate root = splitter.makeRootCandidate();
    EXPECT_DOUBLE_EQ(root.impurity, 4.0);
    // The search writes the cut it finds into the candidate itself, which is why root is not const
    // here.
    ASSERT_TRUE(splitter.findBestSplit(root, 1));
    // leftEnd is the last index of the left part, inclusive, and rightStart the first index of the
    // right part. The threshold lies midway between their values: (2 + 3) / 2 = 2.5.
    EXPECT_EQ(root.leftEnd, 1u);
    EXPECT_EQ(root.rightStart, 2u);
    EXPECT_DOUBLE_EQ(root.threshold, 2.5);
    EXPECT_DOUBLE_EQ(root.leftImpurity, 0.0);
    EXPECT_DOUBLE_EQ(root.rightImpurity, 0.0);
    EXPECT_DOUBLE_EQ(root.gain, 4.0);

    const std::vector<UnivariateSplitCandidate> children = splitter.makeChildren(root);
    ASSERT_EQ(children.size(), 2u);
    // makeChildren returns the right child first, so index 0 is not the left one.
    const UnivariateSplitCandidate& right = children[0];
    const UnivariateSplitCandidate& left = children[1];
    // The left targets 1, 1 give S1 = 2 and S2 = 1 + 1 = 2; the right targets 5, 5 give S1 = 10
    // and S2 = 25 + 25 = 50.
    EXPECT_EQ(splitter.getPartitionStats(left), (std::vector<double>{2, 2}));
    EXPECT_EQ(splitter.getPartitionStats(right), (std::vector<double>{10, 50}));
    EXPECT_EQ(splitter.leafValue(left), 1.0f);
    EXPECT_EQ(splitter.leafValue(right), 5.0f);
    // The left child ends at the cut, so the threshold becomes its upper bound.
    EXPECT_EQ(left.upperBound, 2.5);
}

TEST(SquaredErrorSplitter, GainOfAChildIsScaledByItsWeightShare)
{
    // The root cuts off [0, 0]; the right child [10, 10, 14, 14] has variance 4 and a pure cut,
    // but holds only 4 of the 6 units of weight.
    const Samples s({1, 2, 3, 4, 5, 6}, {0, 0, 10, 10, 14, 14});
    SquaredErrorSplitter splitter = splitterOf(s);
    UnivariateSplitCandidate root = splitter.makeRootCandidate();
    // With at least 2 samples on each side, cutting after index 1 wins: the left side is pure and
    // the right adds 4 * 4/6, about 2.67. Cutting after index 3 would leave 25 * 4/6, about 16.67.
    ASSERT_TRUE(splitter.findBestSplit(root, 2));
    ASSERT_EQ(root.rightStart, 2u);
    UnivariateSplitCandidate right = splitter.makeChildren(root)[0];
    ASSERT_TRUE(splitter.findBestSplit(right, 1));
    // Indices count from the start of the whole sorted array, not from the child's first sample,
    // so the cut between 10 and 14 is at 4 and not at 2.
    EXPECT_EQ(right.rightStart, 4u);
    // The pure cut removes all of the child's variance 4, weighted by its share 4/6 of the root:
    // about 2.67.
    EXPECT_NEAR(right.gain, 4.0 * 4.0 / 6.0, 1e-12);
}

TEST(SquaredErrorSplitter, EmptyRangeHasNoImpurity)
{
    const Samples s({1, 2}, {1, 3});
    SquaredErrorSplitter splitter = splitterOf(s);
    // An end before the start denotes an empty range. The result has to be 0 even though the
    // statistics passed in are not zero.
    EXPECT_EQ(splitter.impurity({4, 10}, 1, 0), 0.0);
}

TEST(SquaredErrorSplitter, ConstantTargetsAreWithinRoundingOfPure)
{
    const Samples s({1, 2, 3}, {0.1f, 0.1f, 0.1f});
    SquaredErrorSplitter splitter = splitterOf(s);
    const UnivariateSplitCandidate root = splitter.makeRootCandidate();
    // 0.1f has no exact binary form, so S2/W minus the squared mean may leave a tiny remainder
    // where the true variance is 0; hence a tolerance.
    EXPECT_NEAR(root.impurity, 0.0, 1e-15);
}

TEST(SquaredErrorSplitter, WeightlessLeafHasNoMean)
{
    const Samples s({1, 2}, {1, 3}, {0, 0});
    SquaredErrorSplitter splitter = splitterOf(s);
    // Building the root is outside the try block, so a total weight of 0 must not throw yet; the
    // error has to come from leafValue.
    const UnivariateSplitCandidate root = splitter.makeRootCandidate();
    try
    {
        splitter.leafValue(root);
        FAIL() << "a leaf of weight 0 has no mean";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ(std::string(e.what()),
                  "Not possible to have a partition of weight 0 for a decision tree");
    }
}
