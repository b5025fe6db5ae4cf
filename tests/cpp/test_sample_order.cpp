// The linear-time sample order of univariate training: it must equal sorting (value, position)
// pairs, including the cases where float comparison and raw bits disagree.
#include "core/discretize/univariate_discretizer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <utility>

namespace
{

std::vector<size_t> pairSortOrder(const std::vector<float>& values)
{
    std::vector<std::pair<float, size_t>> pairs;
    for (size_t p = 0; p < values.size(); ++p)
        pairs.emplace_back(values[p], p);
    std::sort(pairs.begin(), pairs.end());
    std::vector<size_t> order;
    for (const auto& pair : pairs)
        order.push_back(pair.second);
    return order;
}

const float kMax = std::numeric_limits<float>::max();
const float kTiny = std::numeric_limits<float>::denorm_min();

class SampleOrder : public ::testing::TestWithParam<std::vector<float>>
{
};

TEST_P(SampleOrder, EqualsSortingValuePositionPairs)
{
    EXPECT_EQ(sample_order::orderByValue(GetParam()), pairSortOrder(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SampleOrder,
    ::testing::Values(std::vector<float>{},
                      std::vector<float>{3.0f},
                      // ties keep ascending positions
                      std::vector<float>{2, 1, 2, 1, 2, 1},
                      // -0 and +0 are one value: positions decide, whatever the sign bit
                      std::vector<float>{0.0f, -0.0f, 0.0f, -0.0f, -kTiny, kTiny},
                      std::vector<float>{-0.0f, 1.0f, 0.0f, -1.0f, -0.0f},
                      // negatives order in reverse of their bits
                      std::vector<float>{-1.0f, -2.0f, -0.5f, -3.5f, -1.0f, 1.0f},
                      // extremes of the finite range, large and denormal
                      std::vector<float>{kMax, -kMax, 1e30f, -1e30f, kTiny, -kTiny, kMax, -kMax,
                                         1e-38f}));

TEST(SampleOrder, EqualsPairSortOnRandomTiesAndSpreads)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> level(-10, 10);
    std::normal_distribution<float> spread(0.0f, 1e20f);
    std::vector<float> fewLevels;
    std::vector<float> wide;
    for (int i = 0; i < 5000; ++i)
    {
        fewLevels.push_back(static_cast<float>(level(rng)) * 0.25f);
        wide.push_back(i % 7 == 0 ? -0.0f : spread(rng));
    }
    EXPECT_EQ(sample_order::orderByValue(fewLevels), pairSortOrder(fewLevels));
    EXPECT_EQ(sample_order::orderByValue(wide), pairSortOrder(wide));
}

// Index lists below and above the radix threshold, with bytes that every index shares (skipped
// passes) and indices beyond 32 bits.
TEST(SampleOrder, SortIndicesEqualsComparisonSort)
{
    std::mt19937_64 rng(3);
    for (const std::uint64_t range : {std::uint64_t(300), std::uint64_t(1) << 20,
                                      std::uint64_t(1) << 40})
        for (const size_t count : {size_t(0), size_t(5), size_t(255), size_t(256), size_t(4000)})
        {
            std::uniform_int_distribution<std::uint64_t> index(0, range);
            std::vector<std::uint64_t> indices;
            for (size_t k = 0; k < count; ++k)
                indices.push_back(range > 300 ? index(rng) | 0xff00u : index(rng));
            std::vector<std::uint64_t> expected = indices;
            std::sort(expected.begin(), expected.end());
            sample_order::sortIndices(indices);
            EXPECT_EQ(indices, expected) << count << " indices below " << range;
        }
}

} // namespace
