// The absolute-error criterion: weighted medians as leaf values and mean absolute deviations as
// impurities, both read from the wavelet tree, with no statistics kept.
#include "core/split/absolute_error_splitter.hpp"

#include "tests/cpp/test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using split::AbsoluteErrorSplitter;
using split::Splitter;
using split::UnivariateSplitCandidate;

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
    // The left child starts where the root does; the root's own value is still its median.
    EXPECT_EQ(splitter.leafValue(root), 3.0f);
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

namespace
{

/// The same criterion searched by the generic scan: every admissible cut scored, nothing kept
/// from a parent's search.
class ExhaustiveSplitter : public AbsoluteErrorSplitter
{
  public:
    using AbsoluteErrorSplitter::AbsoluteErrorSplitter;
    bool findBestSplit(UnivariateSplitCandidate& candidate, size_t minLeafSize) override
    {
        return Splitter::findBestSplit(candidate, minLeafSize);
    }
};

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool sameCandidate(const UnivariateSplitCandidate& a, const UnivariateSplitCandidate& b)
{
    return a.depth == b.depth && a.start == b.start && a.end == b.end && a.count == b.count &&
           a.leftStart == b.leftStart && a.leftEnd == b.leftEnd &&
           a.rightStart == b.rightStart && a.rightEnd == b.rightEnd &&
           a.leftCount == b.leftCount && a.rightCount == b.rightCount &&
           sameBits(a.weight, b.weight) && sameBits(a.impurity, b.impurity) &&
           sameBits(a.gain, b.gain) && sameBits(a.threshold, b.threshold) &&
           sameBits(a.upperBound, b.upperBound) && sameBits(a.leftWeight, b.leftWeight) &&
           sameBits(a.rightWeight, b.rightWeight) &&
           sameBits(a.leftImpurity, b.leftImpurity) &&
           sameBits(a.rightImpurity, b.rightImpurity);
}

/// Grows both trees depth first, node for node, and counts the nodes that differ.
void growSideBySide(AbsoluteErrorSplitter& fast,
                    ExhaustiveSplitter& exhaustive,
                    UnivariateSplitCandidate a,
                    UnivariateSplitCandidate b,
                    size_t minLeafSize,
                    int& nodes,
                    int& differences)
{
    ++nodes;
    const bool splitA = fast.findBestSplit(a, minLeafSize);
    const bool splitB = exhaustive.findBestSplit(b, minLeafSize);
    if (splitA != splitB || !sameCandidate(a, b))
    {
        ++differences;
        return;
    }
    if (!splitA)
        return;
    const std::vector<UnivariateSplitCandidate> childrenA = fast.makeChildren(a);
    const std::vector<UnivariateSplitCandidate> childrenB = exhaustive.makeChildren(b);
    for (size_t k = 0; k < childrenA.size(); ++k)
        growSideBySide(fast, exhaustive, childrenA.at(k), childrenB.at(k), minLeafSize, nodes,
                       differences);
}

struct PruningCase
{
    const char* name;
    bool featureTies;    ///< repeated feature values, so that some cuts are not admissible
    bool targetTies;     ///< targets on a grid of 0.25: exact half weights and midpoints
    int weightKind;      ///< 0 unit, 1 integers 0..3, 2 exponential, 3 one negative weight,
                         ///< 4 halves 0..8, 5 every tenth sample heavy, with an extreme target
    size_t n = 3000;     ///< more than 16384 to search the largest nodes by groups of cuts
    std::array<size_t, 2> minLeafSizes = {1, 7};
};

class PrunedSearch : public ::testing::TestWithParam<PruningCase>
{
};

} // namespace

// Dropping the cuts that cannot win, and reusing the sides a child shares with its parent,
// must choose exactly the cut the exhaustive scan chooses, to the last bit of every field.
// Nodes up to 16384 samples rank their cuts by a least-deviation scan, larger ones (and those
// whose scan gives up) by groups of cuts. (A negative weight turns the dropping off; sides are
// still reused.)
TEST_P(PrunedSearch, GrowsTheExhaustiveTree)
{
    const PruningCase& p = GetParam();
    std::mt19937 rng(17);
    std::normal_distribution<float> normal;
    std::exponential_distribution<float> exponential;
    std::uniform_int_distribution<int> small(0, 3);
    const size_t n = p.n;
    std::vector<float> x(n);
    std::vector<float> y(n);
    std::vector<float> w(n);
    for (size_t i = 0; i < n; ++i)
    {
        x[i] = p.featureTies ? std::round(normal(rng) * 8.0f) / 8.0f : normal(rng);
        const float noisy = std::sin(3.0f * x[i]) + 0.5f * normal(rng);
        y[i] = p.targetTies ? std::round(noisy * 4.0f) / 4.0f : noisy;
        w[i] = p.weightKind == 1 ? float(small(rng))
               : p.weightKind == 2 ? exponential(rng)
               : p.weightKind == 4 ? float(small(rng) * 4 + small(rng)) / 2.0f
                                   : 1.0f;
        if (p.weightKind == 5 && i % 10 == 0)
        {
            // Heavy samples at both extremes of the targets, in turn: deleting them swings the
            // scan's median across the light ones, and large nodes give up their scan.
            y[i] = i % 20 == 0 ? -100.0f : 100.0f;
            w[i] = 1000.0f;
        }
    }
    if (p.weightKind == 3)
        w[n / 2] = -1.0f;
    std::sort(x.begin(), x.end());
    const arma::Row<float> values(x);
    const arma::Row<float> weights(w);
    const arma::Row<float> targets(y);
    for (const size_t minLeafSize : p.minLeafSizes)
    {
        AbsoluteErrorSplitter fast(values, weights, targets);
        ExhaustiveSplitter exhaustive(values, weights, targets);
        int nodes = 0;
        int differences = 0;
        growSideBySide(fast, exhaustive, fast.makeRootCandidate(),
                       exhaustive.makeRootCandidate(), minLeafSize, nodes, differences);
        EXPECT_EQ(differences, 0) << "minLeafSize " << minLeafSize << ", " << nodes << " nodes";
        EXPECT_GT(nodes, 40) << "minLeafSize " << minLeafSize;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Data,
    PrunedSearch,
    ::testing::Values(PruningCase{"Continuous", false, false, 0},
                      PruningCase{"TiedTargetsIntegerWeights", false, true, 1},
                      PruningCase{"TiedFeatureExponentialWeights", true, false, 2},
                      PruningCase{"AllTies", true, true, 0},
                      PruningCase{"HalfWeights", false, false, 4},
                      PruningCase{"NegativeWeightScansEveryCut", false, false, 3},
                      PruningCase{"UnevenWeightsStopTheScan", false, false, 5},
                      PruningCase{"LargeNodesByGroups", false, false, 0, 40000, {500, 1000}},
                      PruningCase{"LargeNodesTiedTargets", true, true, 1, 40000, {500, 1000}}),
    [](const ::testing::TestParamInfo<PruningCase>& info) { return info.param.name; });
