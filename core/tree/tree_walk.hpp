// Prediction with an orvex tree: the checks that keep a walk safe on any model (fitted, edited in
// place or built by hand), the leaf of every sample and what a leaf predicts. Bodies in
// tree_walk.cpp; the walk of one sample is in sample_walk.hpp, the shape check in tree_shape.hpp.
#pragma once

#include "core/tree/orvex_tree_model.hpp"
#include "core/tree/tree_shape.hpp"

#include <armadillo>
#include <cstdint>
#include <string>
#include <vector>

namespace orvex
{

/// Throws unless the model can be walked and read: std::logic_error when it is not fitted,
/// std::runtime_error naming the operation when a per-node vector has the wrong length or the
/// children lists do not form a tree. Classification also needs numClasses entries per node.
void checkPredictable(const ClassificationOrvexTreeModel& model, const std::string& operation);
void checkPredictable(const RegressionOrvexTreeModel& model, const std::string& operation);

/// Leaf reached by every column of X from the root. Broken routing data on a node that a
/// sample reaches raises the node's routing errors; a partition beyond the node's children
/// raises std::runtime_error naming the operation. The model must have passed checkPredictable.
std::vector<std::uint64_t> leavesOf(const OrvexTreeModel& model, const arma::Mat<float>& X,
                                    const std::string& operation);

/// Index of the first largest class weight.
std::uint64_t predictedClass(const std::vector<double>& classWeights);

/// Class weights scaled to sum to one; uniform when their total is not positive.
std::vector<double> classProbabilities(const std::vector<double>& classWeights);

} // namespace orvex
