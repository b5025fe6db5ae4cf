// The weighted median against the comparison sort it must reproduce bit for bit: ties, zero and
// unequal weights, signed zeros, NaN and infinite values, inputs small and large.
#include "core/split/weighted_median.hpp"

#include "tests/cpp/test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <utility>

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

} // namespace

TEST(WeightedMedian, EqualsTheComparisonSortBitForBit)
{
    const std::vector<std::pair<std::string, Draw>> valueDraws = {
        {"few integers", from(std::uniform_int_distribution<int>(-3, 3))},
        {"normal", from(std::normal_distribution<float>(0.0f, 1.0f))},
        {"wide magnitudes", wideMagnitudes(true)},
        {"signed zeros", oneOf({-0.0f, 0.0f, 1.0f, -1.0f})},
        {"NaN and infinities", oneOf({kNaN, kInf, -kInf, 0.0f, 1.0f, 2.0f})},
        {"infinities", oneOf({kInf, -kInf, -1.0f, 1.0f})},
    };
    const std::vector<std::pair<std::string, Draw>> weightDraws = {
        {"unit", oneOf({1.0f})},
        {"equal tenths", oneOf({0.1f})}, // equal, yet their sums round
        {"zero to three", from(std::uniform_int_distribution<int>(0, 3))},
        {"mostly zero", oneOf({0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 2.0f})},
        {"zero of either sign", oneOf({-0.0f, 0.0f, 1.0f})},
        {"uniform", from(std::uniform_real_distribution<float>(0.0f, 1.0f))},
        {"wide magnitudes", wideMagnitudes(false)},
        {"a rare negative", oneOf({1.0f, 2.0f, 1.0f, 2.0f, 1.0f, 2.0f, 1.0f, 2.0f, -1.0f})},
    };
    std::mt19937 rng(16);
    // Up to 16 pairs std::sort sorts by insertion, which keeps equal values in input order; larger
    // inputs reach its partitioning, which does not.
    std::uniform_int_distribution<size_t> smallSize(1, 16);
    std::uniform_int_distribution<size_t> largeSize(17, 3000);
    for (const auto& [valueName, drawValue] : valueDraws)
        for (const auto& [weightName, drawWeight] : weightDraws)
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
