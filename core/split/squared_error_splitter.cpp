// Running sums and weighted variance of the squared-error criterion.
#include "core/split/squared_error_splitter.hpp"

#include "core/split/impurity.hpp"

#include <stdexcept>

SquaredErrorSplitter::SquaredErrorSplitter(const arma::Row<float>& values,
                                           const arma::Row<float>& weights,
                                           const arma::Row<float>& targets)
    : Splitter(values, weights, 2), targets(targets)
{
}

UnivariateSplitCandidate SquaredErrorSplitter::makeRootCandidate()
{
    Stats sums(statsSize, 0.0);
    for (size_t i = 0; i < targets.n_elem; ++i)
    {
        const double y = static_cast<double>(targets(i));
        const double d = static_cast<double>(weights(i)) * y;
        sums[0] += d;
        sums[1] += d * y;
    }
    return makeRoot(targets.n_elem, sums);
}

float SquaredErrorSplitter::leafValue(const UnivariateSplitCandidate& candidate)
{
    const double W = candidate.weight;
    if (W <= 0)
        throw std::runtime_error(
            "Not possible to have a partition of weight 0 for a decision tree");
    return static_cast<float>(getPartitionStats(candidate).at(0) / W);
}

double SquaredErrorSplitter::partitionImpurity(const UnivariateSplitCandidate& candidate)
{
    return impurity(getPartitionStats(candidate), candidate.start, candidate.end);
}

double SquaredErrorSplitter::impurity(const Stats& stats, size_t start, size_t end)
{
    if (end < start)
        return 0.0;
    return squaredErrorImpurity(stats, rangeWeight(start, end));
}

void SquaredErrorSplitter::moveSampleLeft(Stats& right, Stats& left, size_t i)
{
    const double y = static_cast<double>(targets(i));
    const double d = static_cast<double>(weights(i)) * y;
    right.at(0) -= d;
    left.at(0) += d;
    const double dy = d * y;
    right.at(1) -= dy;
    left.at(1) += dy;
}
