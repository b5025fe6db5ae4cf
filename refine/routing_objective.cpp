// Scores of routings on a care set; see routing_objective.hpp.
#include "refine/routing_objective.hpp"

#include "refine/sample_routing.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>

using discretize::InnerDiscretizerBase;
using discretize::UnivariateThresholds;
using orvex::OrvexNode;

namespace rebranch
{

namespace
{

double careWeightOf(const CareSet& careSet)
{
    double total = 0.0;
    for (const double w : careSet.weights)
        total += w;
    if (!(total > 0.0))
        return static_cast<double>(careSet.samples.size());
    return total;
}

} // namespace

double penaltyWeightUnit(const arma::Row<float>& sampleWeights, size_t numSamples)
{
    double total = 0.0;
    for (const float w : sampleWeights)
        total += static_cast<double>(w);
    // Zero, negative or NaN totals would make the penalty meaningless: count samples instead.
    if (sampleWeights.is_empty() || !(total > 0.0))
        return static_cast<double>(numSamples);
    return total;
}

RoutingObjective::RoutingObjective(const CareSet& careSet, const arma::Mat<float>& features,
                                   double totalSampleWeight, double lambda_)
    : careSet(careSet), features(features), lambda_(lambda_), totalSampleWeight(totalSampleWeight),
      numCareSamples(careSet.samples.size()), careWeight(careWeightOf(careSet))
{
    const bool binary = careSet.rewards.empty() &&
                        careSet.columnStarts.size() == numCareSamples + 1 &&
                        careSet.columnStarts.back() == careSet.trainLabels.n_elem;
    if (!binary && !careSet.rewardOf &&
        careSet.rewards.size() != numCareSamples * careSet.numPartitions)
        throw std::invalid_argument(
            "RoutingObjective: every care sample needs one reward per partition");
    careValues = features.cols(arma::conv_to<arma::uvec>::from(careSet.samples)).t();
}

double RoutingObjective::penalty() const
{
    // A NaN lambda_ counts as not zero, so it makes every penalised score NaN.
    if (lambda_ != 0.0 && careWeight > 0.0)
        return lambda_ * totalSampleWeight / careWeight;
    return 0.0;
}

template <typename RewardOf>
double RoutingObjective::weightedMean(RewardOf rewardOf) const
{
    double sum = 0.0;
    for (size_t i = 0; i < numCareSamples; ++i)
        sum += careSet.weights.at(i) * rewardOf(i);
    return sum / careWeight;
}

template <typename PartitionOf>
double RoutingObjective::meanReward(PartitionOf partitionOf) const
{
    return weightedMean([&](size_t i) {
        const std::uint64_t partition = partitionOf(i);
        if (partition >= careSet.numPartitions)
            throw std::out_of_range("RoutingObjective: partition beyond the care sample's rewards");
        return careSet.reward(i, partition);
    });
}

double RoutingObjective::currentScore(const OrvexNode& node) const
{
    const auto partitionOf = [&](size_t i) {
        return routeSample(node, features, careSet.samples.at(i));
    };
    return meanReward(partitionOf) - penalty();
}

double RoutingObjective::constantScore() const
{
    return meanReward([&](size_t) { return careSet.bestConstantPartition; });
}

double RoutingObjective::ceilingScore() const
{
    for (const double w : careSet.weights)
        if (!(w >= 0.0))
            return std::numeric_limits<double>::infinity();
    return weightedMean([&](size_t i) { return careSet.bestRewards.at(i); }) - penalty();
}

CandidateRouting RoutingObjective::candidateScore(const GroupedBins& bins) const
{
    CandidateRouting candidate;
    if (bins.empty())
    {
        // No care sample had a finite value of the feature: training grew nothing.
        candidate.score = -std::numeric_limits<double>::infinity();
        return candidate;
    }
    candidate.binMap = binToPartitionMap(bins, careSet.groups);

    // The partition the installed routing will give: the discretizer's own bin (its threshold
    // comparison in double, its missing bin, the last, for a value that is not finite) through
    // the map.
    const size_t missingBin = candidate.binMap.size() - 1;
    const auto partitionOf = [&](size_t i) {
        const double value = static_cast<double>(careValues(i, bins.feature));
        return candidate.binMap.at(std::isfinite(value)
                                      ? UnivariateThresholds::regularBinOf(bins.thresholds, value)
                                      : missingBin);
    };
    candidate.score = meanReward(partitionOf) - penalty();
    return candidate;
}

} // namespace rebranch
