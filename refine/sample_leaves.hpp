// The leaf every training sample reaches now, kept by the sweep so that a care set walks a sample
// only into the children it does not reach. Bodies in sample_leaves.cpp; lists: sample_routing.hpp.
#pragma once

#include "refine/sample_routing.hpp"

#include <cstdint>
#include <vector>

namespace rebranch
{

class SampleLeaves
{
  public:
    /// From the lists of a full distribution (computeNodeSamples) of numSamples samples.
    SampleLeaves(const std::vector<OrvexNode>& nodes,
                 const std::vector<std::vector<std::uint64_t>>& children,
                 const NodeSamples& nodeSamples, size_t numSamples);

    /// After rerouteSubtree: takes the leaves among `ids` from their new lists.
    void update(const std::vector<OrvexNode>& nodes, const NodeSamples& nodeSamples,
                const std::vector<std::uint64_t>& ids);

    /// No node: the parent of the root, the leaf of a sample no list holds.
    static constexpr std::uint64_t kNoNode = ~std::uint64_t{0};

    /// The leaf `sample` reaches.
    std::uint64_t leafOf(std::uint64_t sample) const { return leaves.at(sample); }
    /// The node of `kids` whose subtree holds the leaf `sample` reaches. Throws std::logic_error
    /// when none does, which the lists of a distribution rule out for the samples of their
    /// parent.
    std::uint64_t childHolding(const std::vector<std::uint64_t>& kids, std::uint64_t sample) const;

  private:
    std::vector<std::uint64_t> parents; ///< per node
    std::vector<std::uint64_t> leaves;  ///< per sample
};

} // namespace rebranch
