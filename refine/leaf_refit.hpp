// The leaf refit: after a routing change, the statistics a tree predicts from are recomputed from
// the samples that now reach each node. Bodies in leaf_refit.cpp.
#pragma once

#include "core/tree/orvex_tree_model.hpp"
#include "refine/sample_routing.hpp"

namespace rebranch
{

/// Every node of `ids`, leaves and inner nodes alike, gets the weighted class totals of its
/// samples (numClasses entries; all zeros for a node without samples). Labels must be below
/// numClasses. Returns the ids whose totals changed in any bit, which is what a routing's refit
/// reads of them.
std::vector<std::uint64_t> refitClassWeights(orvex::ClassificationOrvexTreeModel& model,
                                             const NodeSamples& nodeSamples,
                                             const arma::Row<arma::uword>& labels,
                                             const arma::Row<float>& weights,
                                             const std::vector<std::uint64_t>& ids);

/// Every leaf of `ids` gets the weighted mean (SquaredError) or weighted median (any other
/// criterion) of its samples' targets, with its statistics and sample count where those vectors
/// reach; inner nodes are left alone. Returns the leaves whose value changed in any bit.
std::vector<std::uint64_t> refitLeafValues(orvex::RegressionOrvexTreeModel& model,
                                           const NodeSamples& nodeSamples,
                                           const arma::Row<float>& targets,
                                           const arma::Row<float>& weights,
                                           criteria::Criterion criterion,
                                           const std::vector<std::uint64_t>& ids);

} // namespace rebranch
