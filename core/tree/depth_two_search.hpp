// The classification tree of depth at most two with the most weighted correct samples, over all
// thresholds of all features, less a cost per split. Greedy growth picks each split for its
// impurity alone, so it can miss a pair of splits that only work together; at depth two the
// search is exact and cheap enough to run in every fit: a branch and bound over the root cuts
// scores few of them, each in about n * p * classes.
// Bodies in depth_two_search.cpp.
#pragma once

#include <armadillo>
#include <cstdint>
#include <optional>

namespace orvex
{

/// One binary split: a value v goes to the left child when v <= threshold and to the right one
/// otherwise; a missing value (NaN or infinite) goes right. A threshold of +inf splits the
/// present values from the missing ones.
struct BinarySplit
{
    std::uint64_t feature = 0;
    double threshold = 0.0;
};

/// A binary tree of depth at most two: no root split is a single leaf; without a split under a
/// child, that child is a leaf.
struct DepthTwoTree
{
    std::optional<BinarySplit> root;
    std::optional<BinarySplit> left;
    std::optional<BinarySplit> right;
};

/// The samples and limits of one search.
struct DepthTwoProblem
{
    const arma::Mat<float>& X;              ///< features x samples
    const arma::Row<arma::uword>& labels;   ///< below numClasses
    const arma::Row<float>& weights;        ///< non-negative; samples of weight 0 are left out
    std::uint64_t numClasses = 2;
    std::uint64_t minSamplesLeaf = 1;       ///< fewest samples of positive weight per leaf
    std::uint64_t minSamplesSplit = 2;      ///< fewest samples of positive weight to split
    double splitCost = 0.0;                 ///< weight of correct samples a split must buy
};

/// The tree that maximises the weight of samples whose leaf predicts their class (each leaf
/// predicting its heaviest class) minus splitCost per split. A split is made only when it gains
/// more than its cost, so ties go to the smaller tree; among equal trees the lowest feature, then
/// the lowest threshold, wins. Throws std::invalid_argument for inputs of mismatched sizes.
DepthTwoTree bestDepthTwoTree(const DepthTwoProblem& problem);

} // namespace orvex
