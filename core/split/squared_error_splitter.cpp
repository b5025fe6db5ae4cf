// Running sums and weighted variance of the squared-error criterion.
#include "core/split/squared_error_splitter.hpp"

#include "core/split/impurity.hpp"
#include "core/split/sample_statistics.hpp"

#include <stdexcept>
#include <string>

namespace split
{

// Supplies the squared-error criterion to the generic split search. The root's two sums are
// computed once over all targets; during a scan they are shifted from the right vector to the left
// one, and impurity combines them with the range weight taken from the prefix sums. leafValue and
// partitionImpurity read a node's stored sums, so they must be called before makeChildren erases
// that node's row.
SquaredErrorSplitter::SquaredErrorSplitter(const arma::Row<float>& values,
                                           const arma::Row<float>& weights,
                                           const arma::Row<float>& targets)
    : Splitter(values, weights, 2), targets(targets)
{
}

UnivariateSplitCandidate SquaredErrorSplitter::makeRootCandidate()
{
    return makeRoot(targets.n_elem,
                    squaredErrorSums(targets, weights, AllPositions(targets.n_elem)));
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

// The base class builds the bulk move from this one; here it is the other way round, so both
// overrides must stay together, or the two would call each other without end.
void SquaredErrorSplitter::moveSampleLeft(Stats& right, Stats& left, size_t i)
{
    moveSamplesLeft(right, left, i, i + 1);
}

void SquaredErrorSplitter::moveSamplesLeft(Stats& right, Stats& left, size_t first, size_t last)
{
    // The loop below reads through raw pointers, so this is its only bounds check. last is
    // exclusive, and an empty run with first == last is allowed.
    if (first > last || last > targets.n_elem || last > weights.n_elem || right.size() < 2 ||
        left.size() < 2)
        throw std::out_of_range("SquaredErrorSplitter::moveSamplesLeft(): positions [" +
                                std::to_string(first) + ", " + std::to_string(last) +
                                ") or statistics out of range");
    const float* y = targets.memptr();
    const float* w = weights.memptr();
    double right0 = right[0];
    double right1 = right[1];
    double left0 = left[0];
    double left1 = left[1];
    for (size_t i = first; i < last; ++i)
    {
        const double yi = static_cast<double>(y[i]);
        // Widening before multiplying makes w*y exact in double. A sample with w = 2 and y = 3
        // moves 6 in the first sum and 18 in the second.
        const double d = static_cast<double>(w[i]) * yi;
        right0 -= d;
        left0 += d;
        const double dy = d * yi;
        right1 -= dy;
        left1 += dy;
    }
    right[0] = right0;
    right[1] = right1;
    left[0] = left0;
    left[1] = left1;
}

// Repeats the inherited body so that searchCuts is instantiated with this final class.
bool SquaredErrorSplitter::findBestSplit(UnivariateSplitCandidate& candidate, size_t minLeafSize)
{
    return searchCuts(*this, candidate, minLeafSize);
}

} // namespace split
