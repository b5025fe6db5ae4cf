// The leaf of every sample; see sample_leaves.hpp.
#include "refine/sample_leaves.hpp"

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace rebranch
{

SampleLeaves::SampleLeaves(const std::vector<OrvexNode>& nodes,
                           const std::vector<std::vector<std::uint64_t>>& children,
                           const NodeSamples& nodeSamples, size_t numSamples)
    : parents(nodes.size(), kNoNode), leaves(numSamples, kNoNode)
{
    // The root is in no children list, so its parent stays kNoNode, which ends the climb in
    // childHolding().
    for (std::uint64_t node = 0; node < children.size(); ++node)
        for (const std::uint64_t kid : children.at(node))
            parents.at(kid) = node;
    std::vector<std::uint64_t> every(nodes.size());
    std::iota(every.begin(), every.end(), std::uint64_t{0});
    update(nodes, nodeSamples, every);
}

// Overwrites entries without clearing any, so ids must include each leaf that gained samples.
// Parents are not rebuilt here: the children lists must stay those given to the constructor.
void SampleLeaves::update(const std::vector<OrvexNode>& nodes, const NodeSamples& nodeSamples,
                          const std::vector<std::uint64_t>& ids)
{
    for (const std::uint64_t id : ids)
        if (nodes.at(id).isLeaf)
            for (const std::uint64_t sample : nodeSamples.at(id))
                leaves.at(sample) = id;
}

std::uint64_t SampleLeaves::childHolding(const std::vector<std::uint64_t>& kids,
                                         std::uint64_t sample) const
{
    // Climbs from the leaf until it meets one of kids: with kids 1 and 2, leaf 5 under node 2
    // gives 2.
    std::uint64_t node = leafOf(sample);
    while (node != kNoNode && std::find(kids.begin(), kids.end(), node) == kids.end())
        node = parents.at(node);
    // Also reached when the sample was in no leaf's list and so has no leaf recorded.
    if (node == kNoNode)
        throw std::logic_error("SampleLeaves::childHolding: the sample's leaf is in no child");
    return node;
}

} // namespace rebranch
