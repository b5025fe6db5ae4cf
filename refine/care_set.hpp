// The care set of an inner node: the samples for which the choice of child matters, their reward
// per child, and the training columns that label each of them with its best groups of children.
// The two rules (classification, regression) are in care_set.cpp.
#pragma once

#include "core/common/criterion.hpp"

#include <armadillo>
#include <cstdint>
#include <functional>
#include <vector>

namespace rebranch
{

class RebranchAdapter;
class SampleLeaves;

/// Up to this many children a regression care set stores its samples' rewards, which every
/// candidate's score reads once per care sample; a wider node computes them where they are read,
/// from the sample's target and the value of the leaf it reaches in the child.
constexpr std::uint64_t kStoredRewardPartitions = 32;

/// Relative tolerance between the best and worst reward of a sample: below (|best| + 1) times it
/// the sample does not care, so rounding in leaf statistics cannot make a sample care.
constexpr double kCareTolerance = 1e-9;

/// Partitions whose rewards agree for every sample of a node, numbered in the order of their
/// first partition: a node with a child for every few samples has mostly leaves among its
/// children, and the leaves predicting one class are rewarded alike.
struct PartitionGroups
{
    std::vector<std::uint64_t> groupOf;        ///< per partition
    std::vector<std::uint64_t> sizes;          ///< per group, its partitions
    std::vector<std::uint64_t> firstPartition; ///< per group, its lowest partition

    /// Every partition alone.
    static PartitionGroups singletons(std::uint64_t numPartitions);
    /// Groups by key: partitions with equal keys share a group.
    static PartitionGroups byKey(const std::vector<std::uint64_t>& keys);
    std::uint64_t numGroups() const { return sizes.size(); }
    /// The per-partition vector of per-group values.
    std::vector<double> expand(const std::vector<double>& groupValues) const;
    /// The first partition of largest value, given per group: firstLargest(expand(groupValues)).
    std::uint64_t firstLargestPartition(const std::vector<double>& groupValues) const;
};

/// Samples of one node that care which child they reach. Partitions are positions in the node's
/// children list.
struct CareSet
{
    std::vector<std::uint64_t> samples;        ///< in the node's sample order
    std::uint64_t numPartitions = 0;           ///< rewards per care sample
    /// Care sample i's reward of partition j at i * numPartitions + j: one buffer rather than a
    /// vector per care sample, which cost an allocation each. Empty where the rewards are binary,
    /// 1 for a sample's target partitions and 0 for the others, as the targets already say, or
    /// where rewardOf computes them: a node with a child for every few samples would hold
    /// samples x children rewards otherwise.
    std::vector<double> rewards;
    /// When set, the reward of (sample, partition), computed where a score reads it.
    std::function<double(std::uint64_t, std::uint64_t)> rewardOf;
    std::vector<double> weights;               ///< per care sample, its training weight
    std::vector<double> bestRewards;           ///< per care sample, its largest reward
    /// Training columns: one per (care sample, group of target partitions), a sample's columns
    /// one after the other with its groups in increasing order. A column stands for one column
    /// per partition of its group, all alike, so a training learns the partitions without
    /// holding a column per correct child. Their feature values are gathered one feature at a
    /// time (trainingRow).
    PartitionGroups groups;
    std::vector<std::uint64_t> columnStarts;   ///< per care sample its first column, then M
    arma::Row<arma::uword> trainLabels;        ///< target group of each column
    arma::Row<float> trainWeights;             ///< the sample's weight, once per column
    std::uint64_t bestConstantPartition = 0;   ///< target of the largest total weight

    /// Care sample i's reward of partition j: from rewardOf where it is set, else from `rewards`
    /// or, where that is empty, from whether j's group is among the sample's targets.
    double reward(std::uint64_t i, std::uint64_t j) const;
};

/// Classification rule: a child earns 1 when its leaf predicts the sample's label, else 0; the
/// targets are the correct children, and the rewards are left binary.
/// @param nodeClassWeights class totals per node; the first largest entry is the prediction
/// @param samples the node's samples; @param children the node's children list
/// @param known when not null, the leaf each sample reaches now: a sample is walked only into
/// the children other than the one holding that leaf
CareSet buildClassificationCareSet(const RebranchAdapter& adapter,
                                   const std::vector<std::vector<double>>& nodeClassWeights,
                                   const arma::Row<arma::uword>& labels,
                                   const std::vector<std::uint64_t>& samples,
                                   const std::vector<std::uint64_t>& children,
                                   const SampleLeaves* known = nullptr);

/// Regression rule: a child earns minus the squared (or absolute) error of its leaf value; the
/// targets are the children clearly better than the worst one. Children that are targets of the
/// same care samples share a group: a sample's worst child is mostly one of the few of extreme
/// value, so a node with a leaf for every few samples trains on a few columns per sample. Past
/// kStoredRewardPartitions children the rewards are computed where they are read, and a sample's
/// best and worst leaf children are found in their order by value (children_by_value.hpp).
/// @param nodeValues prediction per node
/// @param criterion SquaredError; any other value selects absolute error
/// @param known as for classification
CareSet buildRegressionCareSet(const RebranchAdapter& adapter,
                               const std::vector<double>& nodeValues,
                               const arma::Row<float>& targets,
                               criteria::Criterion criterion,
                               const std::vector<std::uint64_t>& samples,
                               const std::vector<std::uint64_t>& children,
                               const SampleLeaves* known = nullptr);

/// The values of `feature` at the care set's training columns, as a 1 x columns matrix.
/// @param X the features x samples matrix the care set was taken from
arma::Mat<float> trainingRow(const CareSet& care, const arma::Mat<float>& X, std::uint64_t feature);

/// Index of the first largest entry; 0 for an empty vector.
std::uint64_t firstLargest(const std::vector<double>& values);

} // namespace rebranch
