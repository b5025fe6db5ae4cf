// The walk of one sample down an orvex tree: the partition a node's routing gives it, the child
// that partition names and the leaf it reaches. Used by prediction and by the refinement engine;
// routeSample's body is in sample_walk.cpp.
#pragma once

#include "core/tree/orvex_tree_model.hpp"
#include "core/tree/tree_shape.hpp"

#include <armadillo>
#include <cstdint>
#include <string>
#include <vector>

namespace orvex
{

/// The partition a node's present routing gives one sample (no check against the child count).
/// @param X features x samples; @param sample column of X
std::uint64_t routeSample(const OrvexNode& node, const arma::Mat<float>& X, std::uint64_t sample);

/// Throws std::runtime_error naming the operation for a routing that sent a sample of node id to
/// a partition beyond its numChildren children.
[[noreturn]] void throwPastChildren(const std::string& operation, std::uint64_t id,
                                    std::uint64_t partition, size_t numChildren);

/// The child a node's routing sends one sample to. A partition beyond the node's children calls
/// pastChildren(partition, kids.size()), which throws the caller's error.
template <typename PastChildren>
std::uint64_t childReached(const OrvexNode& node, const std::vector<std::uint64_t>& kids,
                           const arma::Mat<float>& X, std::uint64_t sample,
                           PastChildren pastChildren)
{
    const std::uint64_t partition = routeSample(node, X, sample);
    if (partition >= kids.size())
        pastChildren(partition, kids.size());
    return kids.at(partition);
}

/// The leaf one sample reaches when it is dropped into the subtree of `node`; the lists must
/// have passed the shape check. A partition beyond a node's children calls
/// pastChildren(nodeId, partition, numChildren), which throws the caller's error.
template <typename PastChildren>
std::uint64_t walkToLeaf(const std::vector<OrvexNode>& nodes, const ChildrenLists& children,
                         std::uint64_t node, const arma::Mat<float>& X, std::uint64_t sample,
                         PastChildren pastChildren)
{
    while (!nodes.at(node).isLeaf)
        node = childReached(nodes.at(node), children.at(node), X, sample,
                            [&](std::uint64_t partition, size_t numChildren) {
                                pastChildren(node, partition, numChildren);
                            });
    return node;
}

} // namespace orvex
