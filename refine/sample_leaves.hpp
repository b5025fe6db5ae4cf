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
    SampleLeaves(const std::vector<orvex::OrvexNode>& nodes,
                 const std::vector<std::vector<std::uint64_t>>& children,
                 const NodeSamples& nodeSamples, size_t numSamples);

    /// After rerouteSubtree: takes the leaves among `ids` from their new lists.
    void update(const std::vector<orvex::OrvexNode>& nodes, const NodeSamples& nodeSamples,
                const std::vector<std::uint64_t>& ids);

    /// No node: the leaf of a sample no list holds.
    static constexpr std::uint64_t kNoNode = ~std::uint64_t{0};

    /// The leaf `sample` reaches.
    std::uint64_t leafOf(std::uint64_t sample) const { return leaves.at(sample); }
    /// The node of `kids` (one node's children list) whose subtree holds the leaf `sample`
    /// reaches, found in O(log kids) whatever the depth of that leaf below them. Throws
    /// std::logic_error when none does, which the lists of a distribution rule out for the
    /// samples of their parent.
    std::uint64_t childHolding(const std::vector<std::uint64_t>& kids, std::uint64_t sample) const;

  private:
    /// Numbers the nodes in depth-first preorder, children in list order, so that a subtree is
    /// the interval [preorder(top), subtreeEnd(top)) and the subtrees of one node's children
    /// follow one another in list order.
    void numberSubtrees(const std::vector<std::vector<std::uint64_t>>& children);

    std::vector<std::uint64_t> preorder;   ///< per node; kNoNode for a node no root reaches
    std::vector<std::uint64_t> subtreeEnd; ///< per node, one past its subtree's last number
    std::vector<std::uint64_t> leaves;     ///< per sample
};

} // namespace rebranch
