// Per-node feature draws; see node_feature_draw.hpp.
#include "core/tree/node_feature_draw.hpp"

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <utility>

namespace orvex
{
namespace
{

/// SplitMix64: a small generator whose output is fixed by its arithmetic alone, unlike the
/// standard distributions, whose results differ between standard libraries.
class SplitMix64
{
  public:
    explicit SplitMix64(std::uint64_t seed) : state(seed) {}

    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

  private:
    std::uint64_t state;
};

} // namespace

std::vector<std::uint64_t> drawOrder(const NodeFeatureDraw& draw, std::uint64_t nodeId,
                                     std::uint64_t numFeatures)
{
    std::vector<std::uint64_t> order(numFeatures);
    std::iota(order.begin(), order.end(), std::uint64_t{0});
    if (draw.perNode == 0 || draw.perNode >= numFeatures)
        return order;
    // Two rounds of mixing keep the streams of neighbouring nodes and seeds apart.
    SplitMix64 random(SplitMix64(draw.seed).next() ^ nodeId);
    for (std::uint64_t i = 0; i + 1 < numFeatures; ++i) // Fisher-Yates
        std::swap(order.at(i), order.at(i + random.next() % (numFeatures - i)));
    return order;
}

} // namespace orvex
