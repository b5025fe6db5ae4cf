// Classification and regression statistics of the categorical splitters.
#include "core/split/categorical_splitter.hpp"

#include "core/split/impurity.hpp"
#include "core/split/sample_statistics.hpp"
#include "core/split/weighted_median.hpp"

#include <memory>
#include <stdexcept>

// Scores lists of samples and gives them leaf values, for class labels with Gini or entropy and
// for real targets with squared or absolute error. Both constructors hand the data to the shared
// base and then reject a criterion of the other family. Leaf values and impurities are computed
// afresh from the sample list on each call. Absolute error has no sums to work from, so it copies
// out targets and weights for a weighted median, and its side scorer prepares a node's medians
// once for many partitions.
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
    // impurity treats whatever is not Entropy as Gini, so another criterion let through here would
    // be scored as Gini without an error.
    if (criterion != Criterion::Gini && criterion != Criterion::Entropy)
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
    // The strict comparison gives ties to the lowest class index: totals 2, 5, 5 yield class 1,
    // and all-zero totals yield class 0.
    for (arma::uword k = 1; k < classWeights.size(); ++k)
        if (classWeights[k] > classWeights[best])
            best = k;
    return best;
}

double CategoricalClassificationSplitter::impurity(const SampleList& samples) const
{
    const double W = totalWeight(samples);
    // A list without positive weight counts as pure, so neither impurity function is handed a zero
    // or negative total.
    if (W <= 0)
        return 0.0;
    const std::vector<double> classWeights = getPartitionStats(samples);
    return criterion == Criterion::Entropy ? entropyImpurity(classWeights, W)
                                           : giniImpurity(classWeights, W);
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
    // leafValue tests for AbsoluteError and impurity for SquaredError, so a third value would pair
    // a mean with a median's deviation.
    if (criterion != Criterion::SquaredError && criterion != Criterion::AbsoluteError)
        throw std::invalid_argument(
            "CategoricalRegressionSplitter requires SquaredError or AbsoluteError");
}

// Entry k of both outputs belongs to samples[k]; sideScorer relies on this order when it addresses
// samples by position. Previous contents are discarded.
void CategoricalRegressionSplitter::gather(const SampleList& samples, std::vector<float>& values,
                                           std::vector<float>& weights) const
{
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
    if (criterion == Criterion::AbsoluteError)
        return {};
    return squaredErrorSums(*responses, *sampleWeights, samples);
}

float CategoricalRegressionSplitter::leafValue(const SampleList& samples) const
{
    if (criterion == Criterion::AbsoluteError)
    {
        std::vector<float> values;
        std::vector<float> weights;
        gather(samples, values, weights);
        return static_cast<float>(weightedMedian(values, weights).median);
    }
    const double W = totalWeight(samples);
    if (W <= 0)
        return 0.0f;
    // Entry 0 is the weighted target sum, so this is the weighted mean: targets 1 and 4 with
    // weights 1 and 2 give 9 / 3 = 3.
    return static_cast<float>(getPartitionStats(samples).at(0) / W);
}

double CategoricalRegressionSplitter::impurity(const SampleList& samples) const
{
    const double W = totalWeight(samples);
    if (W <= 0)
        return 0.0;
    if (criterion == Criterion::SquaredError)
        return squaredErrorImpurity(getPartitionStats(samples), W);
    std::vector<float> values;
    std::vector<float> weights;
    gather(samples, values, weights);
    return weightedMedian(values, weights).meanAbsDeviation;
}

// The absolute-error scorer keeps a reference to nodeSamples, so the list must outlive it and keep
// its order.
CategoricalRegressionSplitter::SideScorer
CategoricalRegressionSplitter::sideScorer(const SampleList& nodeSamples) const
{
    if (criterion != Criterion::AbsoluteError)
        return CategoricalSplitter::sideScorer(nodeSamples);
    std::vector<float> values;
    std::vector<float> weights;
    gather(nodeSamples, values, weights);
    // Shared ownership keeps the prepared medians alive after this function returns, and copies of
    // the lambda use the same object.
    auto medians = std::make_shared<PartitionMedians>(values, weights);
    if (!medians->isExact())
        return CategoricalSplitter::sideScorer(nodeSamples);
    // The sides' weights are their totalWeight, summed in list order as weightedMedian sums them;
    // a total that is not positive gives deviation 0, as impurity does.
    return [medians, &nodeSamples](const SampleList&, double offWeight, const SampleList& on,
                                   double onWeight)
    {
        // Only the on side is located; the node's remaining samples form the off side, so its list
        // goes unused.
        const auto [off, onSide] =
            medians->sidesOf(positionsIn(nodeSamples, on), offWeight, onWeight);
        return std::pair<double, double>(off.meanAbsDeviation, onSide.meanAbsDeviation);
    };
}
