// Class-weight statistics and the Gini and entropy criteria of univariate growth.
#include "core/split/classification_splitter.hpp"

#include "core/split/impurity.hpp"
#include "core/split/sample_statistics.hpp"

ClassificationSplitter::ClassificationSplitter(const arma::Row<float>& values,
                                               const arma::Row<float>& weights,
                                               size_t numClasses,
                                               const arma::Row<arma::uword>& labels)
    : Splitter(values, weights, numClasses), labels(labels)
{
}

UnivariateSplitCandidate ClassificationSplitter::makeRootCandidate()
{
    return makeRoot(labels.n_elem,
                    classTotals(labels, weights, AllPositions(labels.n_elem), statsSize));
}

size_t ClassificationSplitter::leafValue(const UnivariateSplitCandidate& candidate)
{
    const Stats& classWeights = getPartitionStats(candidate);
    size_t best = 0;
    for (size_t k = 1; k < classWeights.size(); ++k)
        if (classWeights[k] > classWeights[best])
            best = k;
    return best;
}

double ClassificationSplitter::partitionImpurity(const UnivariateSplitCandidate& candidate)
{
    return impurity(getPartitionStats(candidate), candidate.start, candidate.end);
}

void ClassificationSplitter::moveSampleLeft(Stats& right, Stats& left, size_t i)
{
    const arma::uword k = labels(i);
    const double w = static_cast<double>(weights(i));
    left.at(k) += w;
    right.at(k) -= w;
}

double ClassificationSplitter::total(const Stats& classWeights)
{
    double sum = 0.0;
    for (double v : classWeights)
        sum += v;
    return sum;
}

double GiniSplitter::impurity(const Stats& stats, size_t, size_t)
{
    return giniImpurity(stats, total(stats));
}

double EntropySplitter::impurity(const Stats& stats, size_t, size_t)
{
    return entropyImpurity(stats, total(stats));
}
