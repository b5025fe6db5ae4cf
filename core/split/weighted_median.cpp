// Weighted median over the values in ascending order; see weighted_median.hpp.
#include "core/split/weighted_median.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

namespace split
{

namespace
{

/// Below this many pairs the comparison sort is as fast as the radix sort's fixed cost (three
/// tables of 2048 counts), and it is exact by definition.
constexpr std::size_t kRadixMinPairs = 256;

using ValueWeight = std::pair<double, double>; // a value and its weight, widened

/// A float's bits mapped to an unsigned key in ascending value order (negative values have all
/// bits flipped, positive ones only the sign), without branches; -0 and +0 keep distinct keys.
std::uint32_t ascendingBits(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits ^ ((0u - (bits >> 31)) | 0x80000000u);
}

/// A pair as one radix key: the value's ascendingBits in the upper half, the weight's bits in the
/// lower half, so that sorting the keys by their upper half sorts the pairs by value.
std::uint64_t pairKey(float value, float weight)
{
    std::uint32_t weightBits = 0;
    std::memcpy(&weightBits, &weight, sizeof weightBits);
    return (std::uint64_t(ascendingBits(value)) << 32) | weightBits;
}

/// True when a and b are the same float bit for bit (unlike ==, which joins -0 and +0).
bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

/// The pair a key holds.
ValueWeight pairOfKey(std::uint64_t key)
{
    const auto upper = static_cast<std::uint32_t>(key >> 32);
    const std::uint32_t valueBits = upper ^ ((0u - (~upper >> 31)) | 0x80000000u);
    const auto weightBits = static_cast<std::uint32_t>(key);
    float value = 0.0f;
    float weight = 0.0f;
    std::memcpy(&value, &valueBits, sizeof value);
    std::memcpy(&weight, &weightBits, sizeof weight);
    return {static_cast<double>(value), static_cast<double>(weight)};
}

/// Sorts fewer than 2^32 keys by their upper half, stably, in three counting passes over digits of
/// 11, 11 and 10 bits. The counts of all three come from one read of the keys, and a pass whose
/// digit every key shares is skipped. 32-bit counts keep the three tables in the L1 cache.
void sortByUpperHalf(std::vector<std::uint64_t>& keys, std::vector<std::uint64_t>& buffer)
{
    constexpr int kDigitBits = 11;
    constexpr int kDigits = 3;
    constexpr std::uint64_t kDigitMask = (std::uint64_t(1) << kDigitBits) - 1;
    constexpr std::size_t kBuckets = std::size_t(1) << kDigitBits;
    const auto digitOf = [](std::uint64_t key, int d)
    { return static_cast<std::size_t>((key >> (32 + kDigitBits * d)) & kDigitMask); };

    std::array<std::array<std::uint32_t, kBuckets>, kDigits> counts{};
    for (const std::uint64_t key : keys)
        for (int d = 0; d < kDigits; ++d)
            ++counts[d][digitOf(key, d)];
    buffer.resize(keys.size());
    for (int d = 0; d < kDigits; ++d)
    {
        std::array<std::uint32_t, kBuckets>& start = counts[d];
        if (std::find(start.begin(), start.end(), keys.size()) != start.end())
            continue;
        std::uint32_t running = 0;
        for (std::uint32_t& count : start)
            running += std::exchange(count, running);
        for (const std::uint64_t key : keys)
            buffer.at(start[digitOf(key, d)]++) = key;
        keys.swap(buffer);
    }
}

/// Sorts the keys of the pairs by value and tells whether that order is the one the comparison
/// sort gives. The comparison sort leaves the order among equal values unspecified, and the sums
/// of the median scan depend on it. When all equal values carry bit-identical pairs (same value
/// bits, same weight bits), every ascending order is the same sequence of pairs: an ascending
/// order puts each run of equal values at the same positions, and the pairs inside a run cannot
/// be told apart. Otherwise (different weights on one value, a -0, which equals +0 under another
/// key, or a NaN, which no ascending order places) the answer is left to the comparison sort.
bool sortedAsComparisonSortWould(std::vector<std::uint64_t>& keys,
                                 std::vector<std::uint64_t>& buffer, bool signedZeroOrNaN)
{
    if (signedZeroOrNaN || keys.size() < kRadixMinPairs ||
        keys.size() > std::numeric_limits<std::uint32_t>::max())
        return false;
    sortByUpperHalf(keys, buffer);
    for (size_t j = 1; j < keys.size(); ++j)
        if ((keys[j] >> 32) == (keys[j - 1] >> 32) && keys[j] != keys[j - 1])
            return false;
    return true;
}

/// The definition the radix order stands in for: the pairs in input order, sorted by value.
std::vector<ValueWeight> comparisonSorted(const std::vector<float>& values,
                                          const std::vector<float>& weights)
{
    std::vector<ValueWeight> pairs;
    pairs.reserve(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        pairs.emplace_back(static_cast<double>(values[i]), static_cast<double>(weights[i]));
    std::sort(pairs.begin(), pairs.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return pairs;
}

/// Median and mean absolute deviation of n pairs in ascending value order, pairAt(j) being the
/// j-th, whose weights add up to sum (> 0).
template <typename PairAt>
WeightedMedian medianOfAscending(size_t n, PairAt pairAt, double sum)
{
    // One pass forms both running sums in ascending order, each in its own chain of additions:
    // total over all pairs, c and leftSum over the pairs strictly before position k.
    const double half = sum * 0.5;
    double total = 0.0;
    size_t k = n;
    double c = 0.0;
    double leftSum = 0.0;
    for (size_t j = 0; j < n; ++j)
    {
        const auto [v, w] = pairAt(j);
        total += w * v;
        if (k != n)
            continue;
        if (half < c + w)
            k = j;
        else
        {
            leftSum += w * v;
            c += w;
        }
    }
    if (k == n)
    {
        k = n - 1;
        const auto [v, w] = pairAt(k);
        c = sum - w;
        leftSum = total - w * v;
    }

    const double vk = pairAt(k).first;
    const double median = (k >= 1 && std::fabs(c - half) <= kMedianMidpointTolerance)
                              ? (pairAt(k - 1).first + vk) * 0.5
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

    // The weights are added in input order while the radix keys are built. The keys are sized
    // first: a push_back that may reallocate is a call, across which the running sum would have
    // to leave its register on every step.
    std::vector<std::uint64_t> keys(values.size());
    std::vector<std::uint64_t> buffer;
    bool signedZeroOrNaN = false;
    double sum = 0.0;
    for (size_t i = 0; i < values.size(); ++i)
    {
        const double w = static_cast<double>(weights[i]);
        if (w < 0)
            return {0.0, 0.0, sum};
        sum += w;
        const float v = values[i];
        signedZeroOrNaN = signedZeroOrNaN || std::isnan(v) || (v == 0.0f && std::signbit(v));
        keys[i] = pairKey(v, weights[i]);
    }
    if (sum <= 0)
        return {0.0, 0.0, sum};

    if (sortedAsComparisonSortWould(keys, buffer, signedZeroOrNaN))
        return medianOfAscending(
            keys.size(), [&keys](size_t j) { return pairOfKey(keys.at(j)); }, sum);
    const std::vector<ValueWeight> pairs = comparisonSorted(values, weights);
    return medianOfAscending(
        pairs.size(), [&pairs](size_t j) { return pairs.at(j); }, sum);
}

std::optional<std::vector<std::uint32_t>>
PartitionMedians::exactAscendingPositions(const std::vector<float>& values,
                                          const std::vector<float>& weights)
{
    if (values.size() != weights.size() ||
        values.size() > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    // Keys in list order, the value's order above the position: a stable sort by the upper half
    // (or a full sort, the same thing here) keeps equal values in list order.
    std::vector<std::uint64_t> keys(values.size());
    for (size_t i = 0; i < values.size(); ++i)
    {
        const float v = values[i];
        if (weights[i] < 0 || std::isnan(v) || (v == 0.0f && std::signbit(v)))
            return std::nullopt;
        keys[i] = (std::uint64_t(ascendingBits(v)) << 32) | i;
    }
    if (keys.size() < kRadixMinPairs)
        std::sort(keys.begin(), keys.end());
    else
    {
        std::vector<std::uint64_t> buffer;
        sortByUpperHalf(keys, buffer);
    }

    std::vector<std::uint32_t> positions(keys.size());
    for (size_t j = 0; j < keys.size(); ++j)
    {
        positions[j] = static_cast<std::uint32_t>(keys[j]);
        if (j >= 1 && (keys[j] >> 32) == (keys[j - 1] >> 32) &&
            !sameBits(weights.at(positions[j]), weights.at(positions[j - 1])))
            return std::nullopt;
    }
    return positions;
}

PartitionMedians::PartitionMedians(const std::vector<float>& values,
                                   const std::vector<float>& weights)
{
    const std::optional<std::vector<std::uint32_t>> positions =
        exactAscendingPositions(values, weights);
    if (!positions)
        return;
    exact = true;
    const size_t n = positions->size();
    ascending.resize(n);
    rankOfPosition.resize(n);
    inPositions.resize(n);
    restSide.resize(n);
    positionsSide.resize(n);
    for (size_t j = 0; j < n; ++j)
    {
        const std::uint32_t position = (*positions)[j];
        ascending[j] = {values.at(position), weights.at(position)};
        rankOfPosition.at(position) = static_cast<std::uint32_t>(j);
    }
}

WeightedMedian PartitionMedians::medianOfSide(const std::vector<Pair>& side, size_t count,
                                              double sum)
{
    // weightedMedian's answers for no values and for a total that is not positive.
    if (count == 0)
        return {};
    if (sum <= 0)
        return {0.0, 0.0, sum};
    return medianOfAscending(
        count,
        [&side](size_t j)
        {
            const Pair& pair = side.at(j);
            return ValueWeight{static_cast<double>(pair.value), static_cast<double>(pair.weight)};
        },
        sum);
}

std::pair<WeightedMedian, WeightedMedian>
PartitionMedians::sidesOf(const std::vector<size_t>& positions, double restSum,
                          double positionsSum)
{
    std::fill(inPositions.begin(), inPositions.end(), std::uint8_t(0));
    for (const size_t position : positions)
        inPositions.at(rankOfPosition.at(position)) = 1;

    // Every pair is written to both sides and only its own side's end moves on: no branch that
    // the mix of sides could mispredict.
    size_t restCount = 0;
    size_t positionsCount = 0;
    for (size_t j = 0; j < ascending.size(); ++j)
    {
        const std::uint8_t in = inPositions[j];
        restSide.at(restCount) = ascending[j];
        positionsSide.at(positionsCount) = ascending[j];
        positionsCount += in;
        restCount += 1u - in;
    }
    return {medianOfSide(restSide, restCount, restSum),
            medianOfSide(positionsSide, positionsCount, positionsSum)};
}

} // namespace split
