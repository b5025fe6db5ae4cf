// Weighted median over the values in ascending order; see weighted_median.hpp.
#include "core/split/weighted_median.hpp"

#include "core/split/radix_order.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

namespace
{

using ValueWeight = std::pair<double, double>; // a value and its weight, widened

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

/// The pairs in ascending value order through a linear-time radix sort, or none when the
/// order among equal values could matter. The comparison sort leaves that order unspecified, and
/// the sums of the median scan depend on it. When all equal values carry bit-identical pairs
/// (same value bits, same weight bits), every ascending order is the same sequence of pairs: an
/// ascending order puts each run of equal values at the same positions, and the pairs inside a
/// run cannot be told apart. So the radix order then gives exactly what the comparison sort
/// gives. Otherwise (different weights on one value, -0 beside +0, or a NaN, which no ascending
/// order places) the answer is left to the comparison sort.
std::optional<std::vector<ValueWeight>> radixAscending(const std::vector<float>& values,
                                                       const std::vector<float>& weights)
{
    // The lower half of a key holds the position.
    if (values.size() > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    std::vector<std::uint64_t> keys(values.size());
    for (size_t i = 0; i < values.size(); ++i)
    {
        if (std::isnan(values[i]))
            return std::nullopt;
        keys[i] = (std::uint64_t(sample_order::orderedKey(values[i])) << 32) | std::uint64_t(i);
    }
    sample_order::sortByOrderedKey(keys);

    std::vector<ValueWeight> sorted;
    sorted.reserve(keys.size());
    for (size_t j = 0; j < keys.size(); ++j)
    {
        const size_t i = keys[j] & 0xffffffffu;
        if (j > 0 && (keys[j] >> 32) == (keys[j - 1] >> 32))
        {
            const size_t previous = keys[j - 1] & 0xffffffffu;
            if (!sameBits(values.at(i), values.at(previous)) ||
                !sameBits(weights.at(i), weights.at(previous)))
                return std::nullopt;
        }
        sorted.emplace_back(static_cast<double>(values.at(i)), static_cast<double>(weights.at(i)));
    }
    return sorted;
}

std::vector<ValueWeight> ascending(const std::vector<float>& values,
                                   const std::vector<float>& weights)
{
    if (std::optional<std::vector<ValueWeight>> sorted = radixAscending(values, weights))
        return *std::move(sorted);
    std::vector<ValueWeight> pairs;
    pairs.reserve(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        pairs.emplace_back(static_cast<double>(values[i]), static_cast<double>(weights[i]));
    std::sort(pairs.begin(), pairs.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return pairs;
}

/// Median and mean absolute deviation of pairs in ascending value order whose weights add up to
/// sum (> 0).
WeightedMedian medianOfAscending(const std::vector<ValueWeight>& pairs, double sum)
{
    const double half = sum * 0.5;
    double total = 0.0;
    for (const auto& [v, w] : pairs)
        total += w * v;

    // c and leftSum describe the pairs strictly before position k.
    size_t k = 0;
    double c = 0.0;
    double leftSum = 0.0;
    for (; k < pairs.size(); ++k)
    {
        const auto& [v, w] = pairs[k];
        if (half < c + w)
            break;
        leftSum += w * v;
        c += w;
    }
    if (k == pairs.size())
    {
        k = pairs.size() - 1;
        const auto& [v, w] = pairs[k];
        c = sum - w;
        leftSum = total - w * v;
    }

    const double vk = pairs[k].first;
    const double median = (k >= 1 && std::fabs(c - half) <= kMedianMidpointTolerance)
                              ? (pairs[k - 1].first + vk) * 0.5
                              : vk;
    const double meanAbsDeviation =
        ((total - leftSum) - (sum - c) * median + (median * c - leftSum)) / sum;
    return {median, meanAbsDeviation, sum};
}

} // namespace

WeightedMedian weightedMedian(const std::vector<float>& values, const std::vector<float>& weights)
{
    if (values.empty() || values.size() != weights.size())
        return {};

    double sum = 0.0;
    for (const float weight : weights)
    {
        const double w = static_cast<double>(weight);
        if (w < 0)
            return {0.0, 0.0, sum};
        sum += w;
    }
    if (sum <= 0)
        return {0.0, 0.0, sum};
    return medianOfAscending(ascending(values, weights), sum);
}
