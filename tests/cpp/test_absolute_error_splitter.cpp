// The absolute-error criterion: weighted medians as leaf values and mean absolute deviations as
// impurities, both read from the wavelet tree, with no statistics kept.
#include "core/split/absolute_error_splitter.hpp"

#include "tests/cpp/test_support.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace
{

/// Sorted inputs of one splitter; unit weights unless given.
struct Samples
{
    Samples(std::vector<float> y, std::vector<float> w = {})
        : values(arma::regspace<arma::Row<float>>(1, static_cast<double>(y.size()))),
          targets(y),
          weights(w.empty() ? std::vector<float>(y.size(), 1.0f) : w)
    {
    }
    arma::Row<float> values; ///< 1, 2, ..., n: every cut is admissible
    arma::Row<float> targets;
    arma::Row<float> weights;
};

AbsoluteErrorSplitter splitterOf(const Samples& s)
{
    return AbsoluteErrorSplitter(s.values, s.weights, s.targets);
}

} // namespace

TEST(AbsoluteErrorSplitter, PureCutBetweenTwoLevels)
{
    // Targets 1, 1, 5, 5: the weight splits in half, so the median is the midpoint 3 and every
    // target lies 2 away from it; the cut in the middle leaves two constant children.
    const Samples s({1, 1, 5, 5});
    AbsoluteErrorSplitter splitter = splitterOf(s);
    UnivariateSplitCandidate root = splitter.makeRootCandidate();
    EXPECT_EQ(splitter.leafValue(root), 3.0f);
    EXPECT_DOUBLE_EQ(root.impurity, 2.0);
    EXPECT_DOUBLE_EQ(splitter.partitionImpurity(root), 2.0);
    EXPECT_DOUBLE_EQ(root.weight, 4.0);
    EXPECT_EQ(root.upperBound, std::numeric_limits<double>::infinity());

    ASSERT_TRUE(splitter.findBestSplit(root, 1));
    EXPECT_EQ(root.leftEnd, 1u);
    EXPECT_EQ(root.rightStart, 2u);
    EXPECT_DOUBLE_EQ(root.threshold, 2.5);
    EXPECT_DOUBLE_EQ(root.leftImpurity, 0.0);
    EXPECT_DOUBLE_EQ(root.rightImpurity, 0.0);
    EXPECT_DOUBLE_EQ(root.gain, 2.0);

    const std::vector<UnivariateSplitCandidate> children = splitter.makeChildren(root);
    EXPECT_EQ(splitter.leafValue(children[0]), 5.0f);
    EXPECT_EQ(splitter.leafValue(children[1]), 1.0f);
}

TEST(AbsoluteErrorSplitter, ImpurityIsARangeQuery)
{
    // Positions [0, 2] of 1, 1, 5, 5 hold 1, 1, 5: median 1, deviations 0 + 0 + 4 over 3.
    const Samples s({1, 1, 5, 5});
    AbsoluteErrorSplitter splitter = splitterOf(s);
    EXPECT_DOUBLE_EQ(splitter.impurity({}, 0, 2), 4.0 / 3.0);
    EXPECT_DOUBLE_EQ(splitter.impurity({}, 3, 3), 0.0);
}

TEST(AbsoluteErrorSplitter, LeafValueIsTheWeightedMedian)
{
    struct Case
    {
        std::vector<float> targets;
        std::vector<float> weights;
        float median;
        const char* why;
    };
    for (const Case& c : {Case{{1, 2, 10}, {}, 2.0f, "odd count: the middle value"},
                          Case{{1, 2, 3, 4}, {}, 2.5f, "weight splits exactly in half: midpoint"},
                          Case{{1, 2}, {3, 1}, 1.0f, "the heavier value"},
                          Case{{10, 2, 1}, {}, 2.0f, "order of positions does not matter"},
                          Case{{1, 2, 3}, {0, 0, 0}, 0.0f, "a weightless leaf predicts 0"}})
    {
        const Samples s(c.targets, c.weights);
        AbsoluteErrorSplitter splitter = splitterOf(s);
        EXPECT_EQ(splitter.leafValue(splitter.makeRootCandidate()), c.median) << c.why;
    }
}

TEST(AbsoluteErrorSplitter, KeepsNoStatistics)
{
    const Samples s({1, 1, 5, 5});
    AbsoluteErrorSplitter splitter = splitterOf(s);
    UnivariateSplitCandidate root = splitter.makeRootCandidate();
    EXPECT_TRUE(splitter.getPartitionStats(root).empty());
    ASSERT_TRUE(splitter.findBestSplit(root, 1));
    for (const UnivariateSplitCandidate& child : splitter.makeChildren(root))
        EXPECT_TRUE(splitter.getPartitionStats(child).empty());
    UnivariateSplitCandidate never;
    never.start = 1;
    never.end = 2;
    EXPECT_TRUE(splitter.getPartitionStats(never).empty()) << "any range, registered or not";
}

TEST(AbsoluteErrorSplitter, WeightlessRootIsNotSplit)
{
    const Samples s({1, 1, 5, 5}, {0, 0, 0, 0});
    AbsoluteErrorSplitter splitter = splitterOf(s);
    UnivariateSplitCandidate root = splitter.makeRootCandidate();
    EXPECT_EQ(root.impurity, 0.0);
    EXPECT_FALSE(splitter.findBestSplit(root, 1));
}

TEST(AbsoluteErrorSplitter, TargetsAndWeightsMustMatch)
{
    const arma::Row<float> values{1, 2, 3};
    const arma::Row<float> weights{1, 1};
    const arma::Row<float> targets{1, 2, 3};
    EXPECT_EQ(messageOf([&] { AbsoluteErrorSplitter splitter(values, weights, targets); }),
              "WaveletTreeMAE: weights length must match arr length");
}

TEST(AbsoluteErrorSplitter, PositionsMustFitThirtyTwoBits)
{
    const size_t limit = size_t(1) << 31;
    EXPECT_NO_THROW(AbsoluteErrorSplitter::checkWaveletPositions(limit - 1));
    EXPECT_THROW(AbsoluteErrorSplitter::checkWaveletPositions(limit), std::invalid_argument);
    const std::string message =
        messageOf([&] { AbsoluteErrorSplitter::checkWaveletPositions(limit + 5, "Train()"); });
    EXPECT_EQ(message.rfind("Train(): 2147483653 samples", 0), 0u) << message;
    EXPECT_NE(message.find("2147483647"), std::string::npos) << message;
    EXPECT_EQ(messageOf([&] { AbsoluteErrorSplitter::checkWaveletPositions(limit); })
                  .rfind("AbsoluteErrorSplitter: 2147483648 samples", 0),
              0u);
}
