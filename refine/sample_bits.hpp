// A set of sample indices as one bit per sample plus a running count per 64 samples: membership
// and the rank of a member in a few cache lines, so that a sorted order of the whole data set
// can be scanned against it without a cache miss per sample. Bodies in sample_bits.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rebranch
{

class SampleBits
{
  public:
    /// An empty set of the samples 0 to numSamples - 1.
    explicit SampleBits(size_t numSamples);

    /// Makes the set exactly `samples` (each below numSamples).
    void assign(const std::vector<std::uint64_t>& samples);
    bool contains(size_t sample) const;
    /// Number of members below `sample`: a member's position in the ascending list of members.
    size_t rank(size_t sample) const;

  private:
    std::vector<std::uint64_t> words;
    std::vector<std::uint64_t> membersBefore; ///< per word, the members of all earlier words
};

} // namespace rebranch
