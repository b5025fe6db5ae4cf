// Linear-time ascending order of float values: the key every float maps to and the stable
// radix passes over it, shared by the sample order of univariate training, the feature orders
// of the exact depth-two search and the value codes of the weighted-median wavelet tree; and the
// linear-time sort of sample indices that tree growth puts a child's samples in.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace sample_order
{

/// Unsigned key that sorts like the finite float it comes from.
inline std::uint32_t orderedKey(float value)
{
    // -0 compares equal to +0, so both take +0's key and the position decides between them.
    if (value == 0.0f)
        value = 0.0f;
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    // Negative floats order in reverse of their bits; flipping them all (and only the sign of
    // the positive ones) gives one ascending unsigned order.
    return (bits & 0x80000000u) != 0 ? ~bits : (bits | 0x80000000u);
}

/// Below this many keys a comparison sort costs less than the radix passes' sweeps of 256
/// buckets.
constexpr std::size_t kMinRadixSorted = 256;

/// Counts of byte `byte` (0 = lowest) of the keys' upper half, one array per byte, shifted by
/// one so that their prefix sums are the bytes' first slots; all four in one sweep of the keys.
using ByteCounts = std::array<std::array<std::size_t, 257>, 4>;

inline ByteCounts countUpperBytes(const std::vector<std::uint64_t>& keys)
{
    ByteCounts counts{};
    for (const std::uint64_t key : keys)
        for (std::size_t byte = 0; byte < counts.size(); ++byte)
            ++counts[byte][((key >> (32 + 8 * byte)) & 0xffu) + 1];
    return counts;
}

/// One stable pass that orders the keys by byte `byte` of their upper half; skipped (keys
/// untouched) when every key shares that byte.
inline void radixPass(std::vector<std::uint64_t>& keys, std::vector<std::uint64_t>& buffer,
                      std::size_t byte, std::array<std::size_t, 257>& start)
{
    if (std::find(start.begin(), start.end(), keys.size()) != start.end())
        return;
    for (std::size_t digit = 1; digit < start.size(); ++digit)
        start[digit] += start[digit - 1];
    const int shift = static_cast<int>(32 + 8 * byte);
    for (const std::uint64_t key : keys)
        buffer.at(start[(key >> shift) & 0xffu]++) = key;
    keys.swap(buffer);
}

/// Sorts keys whose upper half is an orderedKey and whose lower half is a position, given in
/// position order: the passes are stable, so positions stay ascending among equal values, which
/// is the ascending order of the whole keys that a comparison sort of few keys gives as well.
/// buffer is scratch space, for callers that sort many times.
inline void sortByOrderedKey(std::vector<std::uint64_t>& keys, std::vector<std::uint64_t>& buffer)
{
    if (keys.size() < kMinRadixSorted)
    {
        std::sort(keys.begin(), keys.end());
        return;
    }
    ByteCounts counts = countUpperBytes(keys);
    buffer.resize(keys.size());
    for (std::size_t byte = 0; byte < counts.size(); ++byte)
        radixPass(keys, buffer, byte, counts[byte]);
}

inline void sortByOrderedKey(std::vector<std::uint64_t>& keys)
{
    std::vector<std::uint64_t> buffer;
    sortByOrderedKey(keys, buffer);
}

/// Sorts sample indices (or any unsigned integers) ascending, by radix passes over the bytes
/// the largest of them has: a tree's node holding the missing bin takes its samples in index
/// order, and every feature's candidate routing of a node has such a child, so a comparison
/// sort there cost as much as training. The result is the one std::sort gives.
inline void sortIndices(std::vector<std::uint64_t>& indices)
{
    if (indices.size() < kMinRadixSorted)
    {
        std::sort(indices.begin(), indices.end());
        return;
    }
    const std::uint64_t largest = *std::max_element(indices.begin(), indices.end());
    std::vector<std::uint64_t> buffer(indices.size());
    for (int shift = 0; shift < 64 && (largest >> shift) != 0; shift += 8)
    {
        std::array<std::size_t, 257> start{};
        for (const std::uint64_t index : indices)
            ++start[((index >> shift) & 0xffu) + 1];
        if (std::find(start.begin(), start.end(), indices.size()) != start.end())
            continue; // every index shares this byte
        for (std::size_t digit = 1; digit < start.size(); ++digit)
            start[digit] += start[digit - 1];
        for (const std::uint64_t index : indices)
            buffer.at(start[(index >> shift) & 0xffu]++) = index;
        indices.swap(buffer);
    }
}

/// Positions of the finite `values` in ascending order of value, equal values (+0 and -0 alike)
/// by ascending position: the order std::sort gives (value, position) pairs, but in linear time
/// (the comparison sort was half of training on features with few distinct values).
inline std::vector<size_t> orderByValue(const std::vector<float>& values)
{
    const size_t n = values.size();
    std::vector<size_t> order(n);
    if (n >= (size_t(1) << 32))
    {
        // Positions no longer fit beside the key; a comparison sort gives the same order.
        for (size_t p = 0; p < n; ++p)
            order[p] = p;
        std::stable_sort(order.begin(), order.end(), [&values](size_t a, size_t b) {
            return values[a] < values[b];
        });
        return order;
    }
    // Key in the upper half, position in the lower: the passes are stable, so positions stay
    // ascending among equal keys.
    std::vector<std::uint64_t> keys(n);
    for (size_t p = 0; p < n; ++p)
        keys[p] = (std::uint64_t(orderedKey(values[p])) << 32) | std::uint64_t(p);
    sortByOrderedKey(keys);
    for (size_t k = 0; k < n; ++k)
        order[k] = static_cast<size_t>(keys[k] & 0xffffffffu);
    return order;
}

} // namespace sample_order
