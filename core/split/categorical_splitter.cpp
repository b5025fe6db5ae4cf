// Classification and regression statistics of the categorical splitters.
#include "core/split/categorical_splitter.hpp"

#include "core/split/categorical_splitter_tolerance.hpp"
#include "core/split/impurity.hpp"
#include "core/split/sample_statistics.hpp"
#include "core/split/weighted_median.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

using criteria::Criterion;

namespace split
{

// Scores sample lists for one-versus-rest splits, for class labels and for real targets, and
// supplies the leaf predictions. For the class criteria and squared error, impurity adds up a
// statistics vector and a total weight and hands both to impurityOfStatistics, so a caller holding
// the same sums gets the same impurity. Absolute error has no such vector and works from the
// weighted median of values copied out by gather. statisticsTolerance tells a search working from
// subtracted sums whether its gains are exact, bounded, or must be recomputed from the lists. The
// constructors reject a criterion of the wrong kind.
CategoricalClassificationSplitter::CategoricalClassificationSplitter(
    const arma::Mat<float>& X, const arma::Row<float>& sampleWeights,
    const std::vector<arma::uword>& featureIndices, const arma::Row<arma::uword>& labels,
    size_t numClasses, Criterion criterion)
    : CategoricalSplitter(X, sampleWeights, featureIndices, labels), numClasses(numClasses),
      criterion(criterion)
{
    checkCriterion(criterion);
}

void CategoricalClassificationSplitter::checkCriterion(Criterion criterion)
{
    if (!criteria::isClassification(criterion))
        throw std::invalid_argument("CategoricalClassificationSplitter requires Gini or Entropy");
}

std::vector<double> CategoricalClassificationSplitter::getPartitionStats(
    const SampleList& samples) const
{
    return classTotals(*responses, *sampleWeights, samples, numClasses);
}

arma::uword CategoricalClassificationSplitter::leafValue(const SampleList& samples) const
{
    const std::vector<double> classWeights = getPartitionStats(samples);
    arma::uword best = 0;
    // The strict comparison keeps the lowest label on a tie: class weights {2, 5, 5} give label 1.
    for (arma::uword k = 1; k < classWeights.size(); ++k)
        if (classWeights[k] > classWeights[best])
            best = k;
    return best;
}

double CategoricalClassificationSplitter::impurity(const SampleList& samples) const
{
    const double W = totalWeight(samples);
    if (W <= 0)
        return 0.0;
    return *impurityOfStatistics(getPartitionStats(samples), W);
}

std::optional<double> CategoricalClassificationSplitter::impurityOfStatistics(
    const std::vector<double>& classWeights, double weight) const
{
    // The chain search passes an off weight formed by subtraction, which can come out as zero;
    // such a side scores 0 and never reaches classImpurity.
    if (weight <= 0)
        return 0.0;
    return classImpurity(criterion, classWeights, weight);
}

std::optional<double> CategoricalClassificationSplitter::statisticsTolerance() const
{
    OrderFreeSum weights;
    bool bounded = true;
    // Covers the weights of all samples, not one node's, because the chain search asks once and
    // uses the answer for every node.
    for (const float w : *sampleWeights)
    {
        weights.add(static_cast<double>(w));
        bounded = bounded && std::isfinite(w) && w >= 0;
    }
    // Tested before bounded: when the sums are exact in any order, no error bound is needed, so
    // the sign of the weights does not matter.
    if (weights.holds())
        return 0.0;
    // A negative or non-finite weight leaves no bound, and the chain search then scores each
    // admitted candidate from its sample lists.
    if (!bounded)
        return std::nullopt;
    const double perClass = criteria::classImpurityOf(criterion).errorPerWeightError;
    // The bound is linear in the class count: 3 classes give 5 times the per-class error times the
    // ordering tolerance.
    return perClass * static_cast<double>(numClasses + 2) *
           orderingTolerance(sampleWeights->n_elem);
}

CategoricalRegressionSplitter::CategoricalRegressionSplitter(
    const arma::Mat<float>& X, const arma::Row<float>& sampleWeights,
    const std::vector<arma::uword>& featureIndices, const arma::Row<float>& targets,
    Criterion criterion)
    : CategoricalSplitter(X, sampleWeights, featureIndices, targets), criterion(criterion)
{
    checkCriterion(criterion);
}

void CategoricalRegressionSplitter::checkCriterion(Criterion criterion)
{
    if (!criteria::isRegression(criterion))
        throw std::invalid_argument(
            "CategoricalRegressionSplitter requires SquaredError or AbsoluteError");
}

void CategoricalRegressionSplitter::gather(const SampleList& samples, std::vector<float>& values,
                                           std::vector<float>& weights) const
{
    // Earlier contents are discarded, and entry k then belongs to samples[k]; sideScorer depends
    // on this order to address targets by position in the node.
    values.clear();
    weights.clear();
    values.reserve(samples.size());
    weights.reserve(samples.size());
    for (const arma::uword i : samples)
    {
        values.push_back((*responses)(i));
        weights.push_back((*sampleWeights)(i));
    }
}

std::vector<double> CategoricalRegressionSplitter::getPartitionStats(
    const SampleList& samples) const
{
    if (criteria::predictsMedian(criterion))
        return {};
    return squaredErrorSums(*responses, *sampleWeights, samples);
}

float CategoricalRegressionSplitter::leafValue(const SampleList& samples) const
{
    // This branch must come before the division below, since the statistics vector is empty for a
    // median criterion and at(0) would throw.
    if (criteria::predictsMedian(criterion))
    {
        std::vector<float> values;
        std::vector<float> weights;
        gather(samples, values, weights);
        return static_cast<float>(weightedMedian(values, weights).median);
    }
    const double W = totalWeight(samples);
    if (W <= 0)
        return 0.0f;
    // Entry 0 is the weighted target sum: targets 1 and 4 with weights 1 and 2 give 9 / 3 = 3.
    return static_cast<float>(getPartitionStats(samples).at(0) / W);
}

std::optional<double>
CategoricalRegressionSplitter::impurityOfStatistics(const std::vector<double>& stats,
                                                    double weight) const
{
    if (!criteria::predictsMean(criterion))
        return std::nullopt;
    return squaredErrorImpurity(stats, weight);
}

std::optional<double> CategoricalRegressionSplitter::statisticsTolerance() const
{
    if (!criteria::predictsMean(criterion))
        return std::nullopt;
    // The three sums of squaredErrorSums and totalWeight, term by term.
    OrderFreeSum weights;
    OrderFreeSum weightedTargets;
    OrderFreeSum weightedSquares;
    bool bounded = true;
    double largestTarget = 0.0;
    for (arma::uword i = 0; i < sampleWeights->n_elem; ++i)
    {
        const double w = static_cast<double>((*sampleWeights)(i));
        const double y = static_cast<double>((*responses)(i));
        // The product is formed in double and reused for the square, so the terms tested must stay
        // the same as those squaredErrorSums adds.
        const double wy = w * y;
        weights.add(w);
        weightedTargets.add(wy);
        weightedSquares.add(wy * y);
        bounded = bounded && std::isfinite(w) && w >= 0 && std::isfinite(y);
        largestTarget = std::max(largestTarget, std::fabs(y));
    }
    // All three sums enter the gain, so a single inexact one rules out the answer 0.
    if (weights.holds() && weightedTargets.holds() && weightedSquares.holds())
        return 0.0;
    if (!bounded)
        return std::nullopt;
    // The sum of w*y*y, twice the mean times the sum of w*y and the squared mean times the
    // weight: each errs by at most the tolerance times the weight times the largest squared
    // target, and the node's weight divides the gain.
    return 4.0 * orderingTolerance(sampleWeights->n_elem) * largestTarget * largestTarget;
}

double CategoricalRegressionSplitter::impurity(const SampleList& samples) const
{
    const double W = totalWeight(samples);
    if (W <= 0)
        return 0.0;
    if (criteria::predictsMean(criterion))
        return *impurityOfStatistics(getPartitionStats(samples), W);
    std::vector<float> values;
    std::vector<float> weights;
    gather(samples, values, weights);
    return weightedMedian(values, weights).meanAbsDeviation;
}

CategoricalRegressionSplitter::SideScorer
CategoricalRegressionSplitter::sideScorer(const SampleList& nodeSamples) const
{
    if (!criteria::predictsMedian(criterion))
        return CategoricalSplitter::sideScorer(nodeSamples);
    std::vector<float> values;
    std::vector<float> weights;
    gather(nodeSamples, values, weights);
    auto medians = std::make_shared<PartitionMedians>(values, weights);
    // Without exactness the shared ordering could give other bits than scoring each side alone, so
    // the base scorer takes over.
    if (!medians->isExact())
        return CategoricalSplitter::sideScorer(nodeSamples);
    // The sides' weights are their totalWeight, summed in list order as weightedMedian sums them;
    // a total that is not positive gives deviation 0, as impurity does.
    return [medians, &nodeSamples](const SampleList&, double offWeight, const SampleList& on,
                                   double onWeight)
    {
        // The on positions alone fix both sides, so the off list goes unused: in node {4, 7, 9,
        // 12}, on samples {7, 12} are positions {1, 3}, and the rest are off.
        const auto [off, onSide] =
            medians->sidesOf(positionsIn(nodeSamples, on), offWeight, onWeight);
        return std::pair<double, double>(off.meanAbsDeviation, onSide.meanAbsDeviation);
    };
}

} // namespace split
