// Node statistics recomputed from samples for a tree whose routings stay: a tree grown on one
// weighting of the samples (a bootstrap) gets the statistics of another, as if grown on it.
// Bodies in node_statistics.cpp.
#pragma once

#include "core/tree/tree_growth.hpp"

namespace orvex
{

/// Empties the per-node statistics, for recordNode to append them anew in node-id order.
void clearNodeStatistics(ClassificationOrvexTreeModel& model);
void clearNodeStatistics(RegressionOrvexTreeModel& model);

/// Records, in node-id order, the statistics of the samples of positive weight that reach each
/// node (none for a node no sample reaches) through target, into a model whose statistics were
/// cleared. The model must have passed checkPredictable; a routing that sends a sample past its
/// children throws std::runtime_error naming the operation.
void restateStatistics(const OrvexTreeModel& model, GrowthTarget& target,
                       const arma::Mat<float>& X, const arma::Row<float>& weights,
                       const std::string& operation);

} // namespace orvex
