// Scores of routings on a care set; see routing_objective.hpp.
#include "refine/routing_objective.hpp"

#include "refine/sample_routing.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rebranch
{

namespace
{

double totalWeightOf(const arma::Row<float>& sampleWeights, size_t numSamples)
{
    double total = 0.0;
    for (const float w : sampleWeights)
        total += static_cast<double>(w);
    // Zero, negative or NaN totals would make the penalty meaningless: count samples instead.
    if (sampleWeights.is_empty() || !(total > 0.0))
        return static_cast<double>(numSamples);
    return total;
}

double careWeightOf(const CareSet& careSet)
{
    double total = 0.0;
    for (const double w : careSet.weights)
        total += w;
    if (!(total > 0.0))
        return static_cast<double>(careSet.samples.size());
    return total;
}

/// The candidate's thresholds narrowed to the precision of the feature values.
std::vector<float> narrowedThresholds(const InnerDiscretizerBase<double>& discretizer)
{
    std::vector<float> narrowed;
    const auto* univariate = dynamic_cast<const UnivariateThresholds*>(&discretizer);
    if (univariate == nullptr)
        return narrowed;
    for (const double t : univariate->getThresholds())
        narrowed.push_back(static_cast<float>(t));
    return narrowed;
}

} // namespace

std::vector<std::uint64_t> binToPartitionMap(const InnerDiscretizerBase<double>& discretizer)
{
    discretizer.requireTrained();
    std::vector<std::uint64_t> map;
    for (const std::vector<double>& stats : discretizer.leafStats)
        map.push_back(firstLargest(stats));
    return map;
}

RoutingObjective::RoutingObjective(const CareSet& careSet, const arma::Mat<float>& features,
                                   const arma::Row<float>& sampleWeights, double lambda_)
    : careSet(careSet), features(features), lambda_(lambda_),
      totalSampleWeight(totalWeightOf(sampleWeights, features.n_cols)),
      numCareSamples(careSet.samples.size()), careWeight(careWeightOf(careSet))
{
}

double RoutingObjective::penalty() const
{
    // A NaN lambda_ counts as not zero, so it makes every penalised score NaN.
    if (lambda_ != 0.0 && careWeight > 0.0)
        return lambda_ * totalSampleWeight / careWeight;
    return 0.0;
}

template <typename PartitionOf>
double RoutingObjective::meanReward(PartitionOf partitionOf) const
{
    double sum = 0.0;
    for (size_t i = 0; i < numCareSamples; ++i)
        sum += careSet.weights.at(i) * careSet.rewards.at(i).at(partitionOf(i));
    return sum / careWeight;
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

CandidateRouting RoutingObjective::candidateScore(
    std::uint64_t feature, const InnerDiscretizerBase<double>& discretizer) const
{
    CandidateRouting candidate;
    if (discretizer.getNumLeaves() == 0)
    {
        // No care sample had a finite value of the feature: training grew nothing.
        candidate.score = -std::numeric_limits<double>::infinity();
        return candidate;
    }
    candidate.binMap = binToPartitionMap(discretizer);
    candidate.thresholds = narrowedThresholds(discretizer);

    const auto partitionOf = [&](size_t i) {
        const float v = features(feature, careSet.samples.at(i));
        if (!std::isfinite(static_cast<double>(v)) || candidate.binMap.empty())
            return careSet.bestConstantPartition;
        const size_t below = static_cast<size_t>(
            std::lower_bound(candidate.thresholds.begin(), candidate.thresholds.end(), v) -
            candidate.thresholds.begin());
        return candidate.binMap.at(std::min(below, candidate.binMap.size() - 1));
    };
    candidate.score = meanReward(partitionOf) - penalty();
    return candidate;
}

} // namespace rebranch
