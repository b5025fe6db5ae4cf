// Linear-time ascending order of float values: the key every float maps to and the stable
// radix passes over it, shared by the sample order of univariate training and the value codes
// of the weighted-median wavelet tree.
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

/// One stable counting pass over byte `shift / 8` of the keys' upper half; false (keys untouched)
/// when every key shares that byte.
inline bool radixPass(std::vector<std::uint64_t>& keys, std::vector<std::uint64_t>& buffer,
                      int shift)
{
    std::array<std::size_t, 257> start{};
    for (const std::uint64_t key : keys)
        ++start[((key >> shift) & 0xffu) + 1];
    if (std::find(start.begin(), start.end(), keys.size()) != start.end())
        return false;
    for (std::size_t digit = 1; digit < start.size(); ++digit)
        start[digit] += start[digit - 1];
    for (const std::uint64_t key : keys)
        buffer.at(start[(key >> shift) & 0xffu]++) = key;
    keys.swap(buffer);
    return true;
}

/// Sorts keys whose upper half is an orderedKey and whose lower half is a position, given in
/// position order: the passes are stable, so positions stay ascending among equal values.
/// buffer is scratch space, for callers that sort many times.
inline void sortByOrderedKey(std::vector<std::uint64_t>& keys, std::vector<std::uint64_t>& buffer)
{
    buffer.resize(keys.size());
    for (int shift = 32; shift < 64; shift += 8)
        radixPass(keys, buffer, shift);
}

inline void sortByOrderedKey(std::vector<std::uint64_t>& keys)
{
    std::vector<std::uint64_t> buffer;
    sortByOrderedKey(keys, buffer);
}

} // namespace sample_order
