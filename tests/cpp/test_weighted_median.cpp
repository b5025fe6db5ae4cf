// The weighted median against the comparison sort it must reproduce bit for bit: ties, zero and
// unequal weights, signed zeros, NaN and infinite values, inputs small and large; and the medians
// of a partition's sides from one filtered order against the weighted median of each side.
#include "core/split/weighted_median.hpp"

#include "tests/cpp/test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <random>
#include <string>
#include <utility>

using split::PartitionMedians;
using split::WeightedMedian;
using split::weightedMedian;

namespace
{

/// The weighted median as a comparison sort defines it: the pairs sorted by value with
/// std::sort, equal values in whatever order it leaves them, then one scan. Any other ordering
/// must give the same bits.
WeightedMedian comparisonSortMedian(const std::vector<float>& values,
                                    const std::vector<float>& weights)
{
    if (values.empty() || values.size() != weights.size())
        return {};
    std::vector<std::pair<double, double>> pairs;
    double sum = 0.0;
    for (size_t i = 0; i < values.size(); ++i)
    {
        if (weights[i] < 0)
            return {0.0, 0.0, sum};
        pairs.emplace_back(values[i], weights[i]);
        sum += weights[i];
    }
    if (sum <= 0)
        return {0.0, 0.0, sum};
    std::sort(pairs.begin(), pairs.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    const double half = sum * 0.5;
    double total = 0.0;
    for (const auto& [v, w] : pairs)
        total += w * v;
    size_t k = 0;
    double c = 0.0;
    double leftSum = 0.0;
    for (; k < pairs.size() && !(half < c + pairs[k].second); ++k)
    {
        leftSum += pairs[k].second * pairs[k].first;
        c += pairs[k].second;
    }
    if (k == pairs.size())
    {
        k = pairs.size() - 1;
        c = sum - pairs[k].second;
        leftSum = total - pairs[k].second * pairs[k].first;
    }
    const double median = (k >= 1 && std::fabs(c - half) <= 1e-12)
                              ? (pairs[k - 1].first + pairs[k].first) * 0.5
                              : pairs[k].first;
    return {median, ((total - leftSum) - (sum - c) * median + (median * c - leftSum)) / sum, sum};
}

/// The bits of x, with every NaN the same: which operand's NaN an addition passes on depends on
/// the operand order the compiler picks for a commutative operation, so no result carries the
/// sign or payload of a NaN.
std::uint64_t bitsOf(double x)
{
    if (std::isnan(x))
        return ~std::uint64_t(0);
    std::uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

using Draw = std::function<float(std::mt19937&)>;

template <typename Distribution>
Draw from(Distribution distribution)
{
    return [distribution](std::mt19937& rng) mutable { return float(distribution(rng)); };
}

/// A draw from the listed floats.
Draw oneOf(std::vector<float> choices)
{
    return [choices](std::mt19937& rng)
    { return choices[std::uniform_int_distribution<size_t>(0, choices.size() - 1)(rng)]; };
}

/// m * 2^e with m in {1, 3, 5} and e in [-60, 60], signed or not: running sums of such terms
/// round, so their order shows.
Draw wideMagnitudes(bool signedValues)
{
    return [signedValues](std::mt19937& rng)
    {
        const int exponent = std::uniform_int_distribution<int>(-60, 60)(rng);
        const float m = float(1 + 2 * std::uniform_int_distribution<int>(0, 2)(rng));
        const bool negative = signedValues && std::bernoulli_distribution(0.5)(rng);
        return std::ldexp(negative ? -m : m, exponent);
    };
}

/// Values to draw: ties, spreads whose sums round, infinities, and the signed zeros and NaN that
/// no ascending order places as a comparison sort does.
const std::vector<std::pair<std::string, Draw>>& valueDraws()
{
    static const std::vector<std::pair<std::string, Draw>> draws = {
        {"few integers", from(std::uniform_int_distribution<int>(-3, 3))},
        {"normal", from(std::normal_distribution<float>(0.0f, 1.0f))},
        {"wide magnitudes", wideMagnitudes(true)},
        {"signed zeros", oneOf({-0.0f, 0.0f, 1.0f, -1.0f})},
        {"NaN and infinities", oneOf({kNaN, kInf, -kInf, 0.0f, 1.0f, 2.0f})},
        {"infinities", oneOf({kInf, -kInf, -1.0f, 1.0f})},
    };
    return draws;
}

/// Weights to draw: equal ones, zeros, unequal ones and a negative now and then.
const std::vector<std::pair<std::string, Draw>>& weightDraws()
{
    static const std::vector<std::pair<std::string, Draw>> draws = {
        {"unit", oneOf({1.0f})},
        {"equal tenths", oneOf({0.1f})}, // equal, yet their sums round
        {"zero", oneOf({0.0f})},
        {"zero to three", from(std::uniform_int_distribution<int>(0, 3))},
        {"mostly zero", oneOf({0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 2.0f})},
        {"zero of either sign", oneOf({-0.0f, 0.0f, 1.0f})},
        {"uniform", from(std::uniform_real_distribution<float>(0.0f, 1.0f))},
        {"wide magnitudes", wideMagnitudes(false)},
        {"a rare negative", oneOf({1.0f, 2.0f, 1.0f, 2.0f, 1.0f, 2.0f, 1.0f, 2.0f, -1.0f})},
    };
    return draws;
}

} // namespace

TEST(WeightedMedian, EqualsTheComparisonSortBitForBit)
{
    std::mt19937 rng(16);
    // Up to 16 pairs std::sort sorts by insertion, which keeps equal values in input order; larger
    // inputs reach its partitioning, which does not.
    std::uniform_int_distribution<size_t> smallSize(1, 16);
    std::uniform_int_distribution<size_t> largeSize(17, 3000);
    for (const auto& [valueName, drawValue] : valueDraws())
        for (const auto& [weightName, drawWeight] : weightDraws())
            for (int trial = 0; trial < 60; ++trial)
            {
                const size_t n = trial % 2 == 0 ? smallSize(rng) : largeSize(rng);
                std::vector<float> values(n);
                std::vector<float> weights(n);
                for (size_t i = 0; i < n; ++i)
                {
                    values[i] = drawValue(rng);
                    weights[i] = drawWeight(rng);
                }
                const WeightedMedian expected = comparisonSortMedian(values, weights);
                const WeightedMedian actual = weightedMedian(values, weights);
                const std::string label =
                    valueName + " values, " + weightName + " weights, trial " +
                    std::to_string(trial) + ", n = " + std::to_string(n);
                ASSERT_EQ(bitsOf(actual.median), bitsOf(expected.median)) << label;
                ASSERT_EQ(bitsOf(actual.meanAbsDeviation), bitsOf(expected.meanAbsDeviation))
                    << label;
                ASSERT_EQ(bitsOf(actual.totalWeight), bitsOf(expected.totalWeight)) << label;
            }
}

namespace
{

/// Whether a list's ascending order is one sequence of pairs, straight from the definition: no
/// negative weight, no NaN or -0 value, and one weight (bit for bit) per value.
bool hasOneAscendingSequence(const std::vector<float>& values, const std::vector<float>& weights)
{
    std::map<float, std::uint32_t> weightBitsOfValue;
    for (size_t i = 0; i < values.size(); ++i)
    {
        if (weights[i] < 0 || std::isnan(values[i]) || (values[i] == 0 && std::signbit(values[i])))
            return false;
        std::uint32_t bits = 0;
        std::memcpy(&bits, &weights[i], sizeof bits);
        if (weightBitsOfValue.emplace(values[i], bits).first->second != bits)
            return false;
    }
    return true;
}

} // namespace

TEST(PartitionMedians, EachSideEqualsItsOwnWeightedMedianBitForBit)
{
    // Few distinct values with equal weights give long runs of ties that the filtered order must
    // place as a sort of the side would; the other draws check that isExact refuses every list
    // whose sides a sort could order differently.
    std::mt19937 rng(17);
    std::uniform_int_distribution<size_t> size(1, 1200);
    for (const auto& [valueName, drawValue] : valueDraws())
        for (const auto& [weightName, drawWeight] : weightDraws())
            for (int trial = 0; trial < 20; ++trial)
            {
                const size_t n = trial % 4 == 0 ? trial / 4 + 1 : size(rng);
                std::vector<float> values(n);
                std::vector<float> weights(n);
                for (size_t i = 0; i < n; ++i)
                {
                    values[i] = drawValue(rng);
                    weights[i] = drawWeight(rng);
                }
                const std::string label = valueName + " values, " + weightName +
                                          " weights, trial " + std::to_string(trial) +
                                          ", n = " + std::to_string(n);
                PartitionMedians medians(values, weights);
                ASSERT_EQ(medians.isExact(), hasOneAscendingSequence(values, weights)) << label;
                if (!medians.isExact())
                    continue;
                // Sides from empty to whole, so that either may be below the size at which the
                // weighted median switches from the comparison sort to the radix order.
                for (const double share : {0.0, 0.03, 0.5, 0.97, 1.0})
                {
                    std::bernoulli_distribution chosen(share);
                    std::vector<size_t> positions;
                    std::vector<float> sideValues[2];
                    std::vector<float> sideWeights[2];
                    double sums[2] = {0.0, 0.0};
                    for (size_t i = 0; i < n; ++i)
                    {
                        const int side = chosen(rng) ? 1 : 0;
                        if (side == 1)
                            positions.push_back(i);
                        sideValues[side].push_back(values[i]);
                        sideWeights[side].push_back(weights[i]);
                        sums[side] += weights[i];
                    }
                    const auto [rest, chosenSide] = medians.sidesOf(positions, sums[0], sums[1]);
                    const WeightedMedian actual[2] = {rest, chosenSide};
                    for (int side = 0; side < 2; ++side)
                    {
                        const WeightedMedian expected =
                            weightedMedian(sideValues[side], sideWeights[side]);
                        const std::string sideLabel = label + ", share " +
                                                      std::to_string(share) + ", side " +
                                                      std::to_string(side);
                        ASSERT_EQ(bitsOf(actual[side].median), bitsOf(expected.median))
                            << sideLabel;
                        ASSERT_EQ(bitsOf(actual[side].meanAbsDeviation),
                                  bitsOf(expected.meanAbsDeviation))
                            << sideLabel;
                        ASSERT_EQ(bitsOf(actual[side].totalWeight), bitsOf(expected.totalWeight))
                            << sideLabel;
                    }
                }
            }
}

TEST(PartitionMedians, RejectsAPositionBeyondTheListAndStaysUsable)
{
    const std::vector<float> values = {3.0f, 1.0f, 2.0f};
    const std::vector<float> weights = {1.0f, 1.0f, 1.0f};
    PartitionMedians medians(values, weights);
    ASSERT_TRUE(medians.isExact());
    EXPECT_THROW(medians.sidesOf({0, 3}, 1.0, 2.0), std::out_of_range);
    const auto [rest, chosen] = medians.sidesOf({0}, 2.0, 1.0);
    EXPECT_EQ(rest.median, 1.5);
    EXPECT_EQ(chosen.median, 3.0);
}
