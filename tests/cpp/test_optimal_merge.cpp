// The optimal merge of fine bins on hand-made columns whose best merge is known in closed form:
// splitting that pays, trends that force merges, the tie rule and the reports of infeasibility.
#include "core/binning/optimal_merge.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using binning::MergeProblem;
using binning::MergeResult;
using binning::Trend;

MergeProblem binary(std::vector<double> nonEvents, std::vector<double> events)
{
    MergeProblem problem;
    problem.bins.first = std::move(nonEvents);
    problem.bins.second = std::move(events);
    return problem;
}

double iv(double p, double q) { return (p - q) * std::log(p / q); }

// Two fine bins of mirrored rates: any merge has IV 0, keeping both has ln 3.
TEST(OptimalMerge, KeepsBinsThatCarryInformation)
{
    const MergeResult result = binning::optimalMerge(binary({3, 1}, {1, 3}));
    EXPECT_EQ(result.cuts, std::vector<size_t>({1}));
    EXPECT_DOUBLE_EQ(result.objective, std::log(3.0));
}

// Rates 0.2, 0.6, 0.4: ascending must pool the last two (pooling the first two gives two bins
// of rate 0.4, not strictly ascending), a peak keeps all three.
TEST(OptimalMerge, TrendDecidesWhichBinsArePooled)
{
    MergeProblem problem = binary({4, 2, 3}, {1, 3, 2});
    problem.constraints.trend = Trend::Ascending;
    const MergeResult ascending = binning::optimalMerge(problem);
    EXPECT_EQ(ascending.cuts, std::vector<size_t>({1}));
    EXPECT_DOUBLE_EQ(ascending.objective, iv(4.0 / 9, 1.0 / 6) + iv(5.0 / 9, 5.0 / 6));

    problem.constraints.trend = Trend::Peak;
    EXPECT_EQ(binning::optimalMerge(problem).cuts, std::vector<size_t>({1, 2}));

    problem.constraints.trend = Trend::Auto;
    const MergeResult automatic = binning::optimalMerge(problem);
    EXPECT_EQ(automatic.trend, Trend::Peak);
    EXPECT_EQ(automatic.cuts, std::vector<size_t>({1, 2}));
}

// Equal rates everywhere: every merge has IV exactly 0, so the single bin wins, and with
// min_n_bins=2 the smallest cut.
TEST(OptimalMerge, TiesGoToFewerBinsThenSmallestCuts)
{
    MergeProblem problem = binary({2, 2, 2, 2}, {1, 1, 1, 1});
    EXPECT_TRUE(binning::optimalMerge(problem).cuts.empty());
    problem.constraints.minBins = 2;
    EXPECT_EQ(binning::optimalMerge(problem).cuts, std::vector<size_t>({1}));
}

// Alternating rates with at most two bins: of the two-bin merges (IV 1.098 at cut 1, 0 at cut
// 2, 0.538 at cut 3) the first, not the four fine bins.
TEST(OptimalMerge, MaxBinsLimitsTheCount)
{
    MergeProblem problem = binary({9, 1, 8, 2}, {1, 9, 2, 8});
    problem.constraints.maxBins = 2;
    const MergeResult result = binning::optimalMerge(problem);
    EXPECT_EQ(result.cuts, std::vector<size_t>({1}));
    EXPECT_DOUBLE_EQ(result.objective, iv(0.45, 0.05) + iv(0.55, 0.95));
}

// Two pure fine bins: only the smoothing weight standing in for the class each lacks gives
// them a finite WoE, and their split (IV 2 * ln 10 at the default half sample) beats one bin.
// A heavier smoothing lowers a pure bin's IV until the pure fine bin joins its neighbour.
TEST(OptimalMerge, PureBinsTakeTheSmoothedWeightOfEvidence)
{
    const MergeResult split = binning::optimalMerge(binary({5, 0}, {0, 5}));
    EXPECT_EQ(split.cuts, std::vector<size_t>({1}));
    EXPECT_DOUBLE_EQ(split.objective, 2.0 * std::log(10.0));
    MergeProblem heavy = binary({5, 5, 1}, {0, 2, 4});
    EXPECT_EQ(binning::optimalMerge(heavy).cuts, std::vector<size_t>({1, 2}));
    heavy.smoothingWeight = 2.0;
    EXPECT_EQ(binning::optimalMerge(heavy).cuts, std::vector<size_t>({2}));
}

// Continuous target: two flat halves, whose two-bin merge has no within-bin error.
TEST(OptimalMerge, ContinuousTargetMinimisesWithinError)
{
    MergeProblem problem;
    problem.bins.kind = binning::TargetKind::Continuous;
    problem.bins.first = {1, 1, 1, 1};
    problem.bins.second = {0, 0, 10, 10};
    problem.bins.third = {0, 0, 100, 100};
    problem.constraints.maxBins = 2;
    const MergeResult result = binning::optimalMerge(problem);
    EXPECT_EQ(result.cuts, std::vector<size_t>({2}));
    EXPECT_DOUBLE_EQ(result.objective, 0.0);
}

TEST(OptimalMerge, InfeasibleConstraintsAreNamed)
{
    MergeProblem problem = binary({3, 1}, {1, 3});
    problem.constraints.minBins = 3;
    EXPECT_EQ(messageOf([&] { binning::optimalMerge(problem); }),
              "optimal_merge: no merge of the 2 fine bins meets min_n_bins=3 together with the "
              "other constraints");

    problem.constraints.minBins = 2;
    problem.constraints.maxBinSize = 0.4;
    EXPECT_EQ(messageOf([&] { binning::optimalMerge(problem); }),
              "optimal_merge: no merge of the 2 fine bins meets max_bin_size=0.4 together with "
              "the other constraints");

    EXPECT_EQ(messageOf([] { binning::optimalMerge(binary({3, 1}, {0, 0})); }),
              "optimal_merge: the event weight must have a positive total");
}

} // namespace
