// Where training samples go in the current tree: the samples that reach every node, and the leaf
// one sample reaches from any node, over the adapter. Bodies in sample_routing.cpp; the walk
// itself is core/tree/sample_walk.hpp.
#pragma once

#include "core/tree/orvex_tree_model.hpp"
#include "core/tree/sample_walk.hpp"

#include <cstdint>
#include <vector>

namespace rebranch
{

class RebranchAdapter;

/// One list per node (index = node id) of the sample indices that reach it, in increasing order.
using NodeSamples = std::vector<std::vector<std::uint64_t>>;

/// The leaf a sample reaches when it is dropped into the subtree of `node`.
/// @param sample column of the adapter's feature matrix
/// Throws std::runtime_error when a routing sends the sample past the node's children.
std::uint64_t walkToLeaf(const RebranchAdapter& adapter, std::uint64_t node, std::uint64_t sample);

/// Distributes every sample (column of X) over the nodes, breadth-first from the root. Nodes that
/// no path reaches keep empty lists.
/// Throws std::runtime_error when a routing sends a sample past the node's children.
NodeSamples computeNodeSamples(const std::vector<orvex::OrvexNode>& nodes,
                               const std::vector<std::vector<std::uint64_t>>& children,
                               std::uint64_t root,
                               const arma::Mat<float>& X);

/// Distributes the samples of `top` over its subtree again after its routing changed, replacing
/// the lists of every node below it; other lists are left alone. Returns the ids of the nodes
/// below `top` that were given new lists, parents before children.
/// Throws std::runtime_error when a routing sends a sample past the node's children.
std::vector<std::uint64_t> rerouteSubtree(const std::vector<orvex::OrvexNode>& nodes,
                                          const std::vector<std::vector<std::uint64_t>>& children,
                                          std::uint64_t top, const arma::Mat<float>& X,
                                          NodeSamples& samples);

/// The partition a node's present routing gives one sample (no check against the child count).
using orvex::routeSample;

} // namespace rebranch
