// Least deviations of all prefixes and suffixes against a brute-force minimum, within the error
// bound the scan reports; and the scan giving up where the median would swing too far.
#include "core/split/least_deviation_scan.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using split::LeastDeviationScan;

namespace
{

struct Sequence
{
    std::vector<float> targets;
    std::vector<float> weights;
};

// Minimum over the targets m of sum of w * |y - m| over [first, last), in long double; a weighted
// median is always one of the targets.
double bruteForceCost(const Sequence& s, std::size_t first, std::size_t last)
{
    long double best = 0.0L;
    bool any = false;
    for (std::size_t k = first; k < last; ++k)
    {
        long double cost = 0.0L;
        for (std::size_t j = first; j < last; ++j)
            cost += (long double)(s.weights[j]) *
                    std::fabs((long double)(s.targets[j]) - (long double)(s.targets[k]));
        if (!any || cost < best)
            best = cost;
        any = true;
    }
    return double(best);
}

enum class Kind
{
    TiesAndZeroWeights, // targets 0..5, weights 0..3
    DistinctUnitWeights,
    ExponentialWeights,
    AllWeightsZero,
    FarFromZero,        // targets near 1e4, where the sums are large next to the costs
};

Sequence makeSequence(Kind kind, std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> normal;
    std::exponential_distribution<float> exponential;
    std::uniform_int_distribution<int> small(0, 5);
    Sequence s;
    for (std::size_t i = 0; i < n; ++i)
    {
        float y = normal(rng);
        float w = 1.0f;
        switch (kind)
        {
            case Kind::TiesAndZeroWeights:
                y = float(small(rng));
                w = float(small(rng) % 4);
                break;
            case Kind::DistinctUnitWeights:
                break;
            case Kind::ExponentialWeights:
                w = exponential(rng);
                break;
            case Kind::AllWeightsZero:
                w = 0.0f;
                break;
            case Kind::FarFromZero:
                y = 1e4f + normal(rng);
                break;
        }
        s.targets.push_back(y);
        s.weights.push_back(w);
    }
    return s;
}

struct ScanCase
{
    Kind kind;
    std::size_t n;
    const char* name;
};

class LeastDeviationScanOracle : public ::testing::TestWithParam<ScanCase>
{
};

} // namespace

// One scan object for a long sequence and then the case's own: the arrays it keeps from the
// first scan must not leak into the second.
TEST_P(LeastDeviationScanOracle, EveryPrefixAndSuffixCostsTheLeastDeviation)
{
    const ScanCase& p = GetParam();
    const Sequence longer = makeSequence(Kind::DistinctUnitWeights, 300, 1);
    const Sequence s = makeSequence(p.kind, p.n, 2);
    LeastDeviationScan scan;
    ASSERT_TRUE(scan.scan(longer.targets.data(), longer.weights.data(), longer.targets.size()));
    ASSERT_TRUE(scan.scan(s.targets.data(), s.weights.data(), p.n));
    const double tolerance = scan.errorBound() + 1e-9 * (1.0 + bruteForceCost(s, 0, p.n));
    for (std::size_t t = 0; t <= p.n; ++t)
    {
        SCOPED_TRACE("t = " + std::to_string(t));
        EXPECT_NEAR(scan.prefixCost(t), bruteForceCost(s, 0, t), tolerance);
        EXPECT_NEAR(scan.suffixCost(t), bruteForceCost(s, p.n - t, p.n), tolerance);
    }
    EXPECT_THROW(scan.prefixCost(p.n + 1), std::out_of_range);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences,
    LeastDeviationScanOracle,
    ::testing::Values(ScanCase{Kind::TiesAndZeroWeights, 120, "TiesAndZeroWeights"},
                      ScanCase{Kind::DistinctUnitWeights, 120, "DistinctUnitWeights"},
                      ScanCase{Kind::ExponentialWeights, 120, "ExponentialWeights"},
                      ScanCase{Kind::AllWeightsZero, 20, "AllWeightsZero"},
                      ScanCase{Kind::FarFromZero, 120, "FarFromZero"},
                      ScanCase{Kind::DistinctUnitWeights, 1, "OneElement"},
                      ScanCase{Kind::DistinctUnitWeights, 0, "Empty"},
                      ScanCase{Kind::DistinctUnitWeights, 300, "RadixSorted"}),
    [](const auto& info) { return std::string(info.param.name); });

// Heavy elements at both extremes, deleted in turn: each deletion moves the weighted median
// across the whole run of light elements in between.
TEST(LeastDeviationScan, GivesUpWhenTheMedianSwingsTooFar)
{
    Sequence s;
    for (int i = 0; i < 1000; ++i)
    {
        const bool heavy = i % 10 == 0;
        s.targets.push_back(heavy ? (i % 20 == 0 ? -100.0f : 100.0f) : float(i % 7));
        s.weights.push_back(heavy ? 1000.0f : 1.0f);
    }
    LeastDeviationScan scan;
    EXPECT_FALSE(scan.scan(s.targets.data(), s.weights.data(), s.targets.size()));
}
