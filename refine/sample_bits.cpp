// Membership and rank of samples; see sample_bits.hpp.
#include "refine/sample_bits.hpp"

#include <algorithm>

namespace rebranch
{

namespace
{

std::uint64_t countOnes(std::uint64_t word)
{
    return static_cast<std::uint64_t>(__builtin_popcountll(word));
}

} // namespace

// Rounds up so a partly filled last word still exists: 65 samples take two words.
SampleBits::SampleBits(size_t numSamples)
    : words((numSamples + 63) / 64, 0), membersBefore(words.size(), 0)
{
}

void SampleBits::assign(const std::vector<std::uint64_t>& samples)
{
    std::fill(words.begin(), words.end(), 0);
    // A duplicate sample sets the same bit again, so it counts once.
    for (const std::uint64_t s : samples)
        words.at(s / 64) |= std::uint64_t{1} << (s % 64);
    std::uint64_t running = 0;
    for (size_t w = 0; w < words.size(); ++w)
    {
        // Stored before the word's own bits are added, because rank() counts those itself.
        membersBefore.at(w) = running;
        running += countOnes(words.at(w));
    }
}

bool SampleBits::contains(size_t sample) const
{
    return ((words.at(sample / 64) >> (sample % 64)) & 1u) != 0;
}

size_t SampleBits::rank(size_t sample) const
{
    // Keeps only the bits under the sample's own: sample 70 is bit 6 of word 1, so the mask is 63.
    const std::uint64_t below = (std::uint64_t{1} << (sample % 64)) - 1;
    return membersBefore.at(sample / 64) + countOnes(words.at(sample / 64) & below);
}

} // namespace rebranch
