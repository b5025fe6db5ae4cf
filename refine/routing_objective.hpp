// How a routing of one inner node is scored on its care set: the present routing, the best
// constant routing and a one-feature candidate. Bodies in routing_objective.cpp.
#pragma once

#include "refine/care_set.hpp"
#include "refine/grouped_bins.hpp"
#include "core/tree/orvex_tree_model.hpp"

#include <cstdint>
#include <vector>

namespace rebranch
{

/// A one-feature routing as scored: its score and bin-to-partition map.
struct CandidateRouting
{
    double score = 0.0;
    std::vector<std::uint64_t> binMap; ///< regular bins, then the missing bin
};

/// Scores are weighted mean rewards over the care set; routings that are not constant pay
/// lambda_ * totalSampleWeight / W, so lambda_ is in units of the whole training weight.
class RoutingObjective
{
  public:
    /// @param features features x samples matrix the care set was taken from
    /// @param totalSampleWeight penaltyWeightUnit of the whole training data
    /// Throws std::invalid_argument unless the care set holds numPartitions rewards per sample,
    /// computes them (rewardOf), or has binary ones: no rewards, and columns for every care
    /// sample.
    RoutingObjective(const CareSet& careSet, const arma::Mat<float>& features,
                     double totalSampleWeight, double lambda_);

    /// Score of the node's present routing (charged the penalty whatever its form).
    double currentScore(const orvex::OrvexNode& node) const;
    /// Score of sending every care sample to bestConstantPartition (no penalty).
    double constantScore() const;
    /// A score no one-feature routing exceeds, bit for bit: every care sample sent to a child of
    /// its largest reward, with the penalty. Each sample adds its weight times a reward at most
    /// that large, in the same order, and rounding keeps the order of sums and products of
    /// non-negative weights; +infinity where a weight is negative or not a number.
    double ceilingScore() const;
    /// Score of the routing grown bins induce on their feature, each care sample sent where the
    /// installed routing would send it; -infinity when no bin was grown.
    CandidateRouting candidateScore(const GroupedBins& bins) const;

    const CareSet& careSet;
    const arma::Mat<float>& features;
    double lambda_;
    double totalSampleWeight; ///< whole weight row, or n_samples when not positive
    std::uint64_t numCareSamples;
    double careWeight; ///< W: care weights, or the care sample count when not positive

  private:
    double penalty() const;
    /// Sum over care samples of weight times rewardOf(i), divided by W.
    template <typename RewardOf>
    double weightedMean(RewardOf rewardOf) const;
    /// weightedMean of the reward of partitionOf(i).
    template <typename PartitionOf>
    double meanReward(PartitionOf partitionOf) const;

    /// Every candidate reads each care sample's value of its feature, so the values are laid out
    /// once per node where a scan reads them in a row. Weight times reward is taken where it is
    /// read: a copy of the rewards would double the largest array of a wide node.
    arma::Mat<float> careValues; ///< care samples x features
};

/// The unit lambda_ is counted in: the total of the whole sample-weight row, or numSamples when
/// that total is not positive. It is the same for every node, so a call computes it once.
double penaltyWeightUnit(const arma::Row<float>& sampleWeights, size_t numSamples);

} // namespace rebranch
