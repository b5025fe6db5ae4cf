// The routing-node refit: one inner node's routing is re-fitted against the rest of the tree and
// the best of the present, the constant and the best one-feature routing is kept. The refit itself
// is RebranchAdapter::refitRoutingNode; it and the steps below are in routing_node_refit.cpp.
#pragma once

#include "core/tree/orvex_tree_model.hpp"
#include "refine/care_set.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace rebranch
{

/// A trained discretizer on feature 0 with one regular bin, to be mapped entirely to
/// bestConstantPartition. When no care column has a finite value of feature 0 it is trained on a
/// single placeholder value instead, so that it is never installed untrained.
std::unique_ptr<discretize::ClassificationDiscretizer> trainConstantDiscretizer(
    criteria::Criterion criterion, const CareSet& careSet, const arma::Mat<float>& X,
    std::uint64_t numPartitions, const orvex::DiscretizerParams& params);

/// Writes a one-feature routing into a node; the node takes shared ownership of the discretizer,
/// whose sample lists it releases (the tree keeps only what routing reads).
/// @param binMap partition per bin: regular bins, then the missing bin
void installRouting(orvex::OrvexNode& node, std::uint64_t feature,
                    std::shared_ptr<discretize::InnerDiscretizerBase<double>> discretizer,
                    std::vector<std::uint64_t> binMap, std::uint64_t numPartitions);

} // namespace rebranch
