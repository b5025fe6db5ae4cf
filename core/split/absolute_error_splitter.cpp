// Weighted-median leaf values and mean-absolute-deviation impurities, read from a wavelet tree.
#include "core/split/absolute_error_splitter.hpp"

#include <stdexcept>
#include <string>

namespace
{

// Wavelet-tree positions are 32-bit signed ints, so position n - 1 and the prefix index n must fit.
constexpr size_t kMaxWaveletPositions = size_t(1) << 31;

/// The targets, once their count is known to fit the wavelet tree.
const arma::Row<float>& checkedTargets(const arma::Row<float>& targets)
{
    AbsoluteErrorSplitter::checkWaveletPositions(targets.n_elem);
    return targets;
}

} // namespace

void AbsoluteErrorSplitter::checkWaveletPositions(size_t n, const char* operation)
{
    if (n >= kMaxWaveletPositions)
        throw std::invalid_argument(
            std::string(operation) + ": " + std::to_string(n) +
            " samples, but the absolute-error criterion addresses samples with 32-bit positions"
            " and allows at most " + std::to_string(kMaxWaveletPositions - 1));
}

AbsoluteErrorSplitter::AbsoluteErrorSplitter(const arma::Row<float>& values,
                                             const arma::Row<float>& weights,
                                             const arma::Row<float>& targets)
    : Splitter(values, weights, 0),
      targets(targets),
      waveletTree(checkedTargets(targets), weights)
{
}

RangeMedianStats AbsoluteErrorSplitter::rangeStats(size_t start, size_t end) const
{
    // Both ends are below the checked sample count, so they fit an int.
    return waveletTree.rangeStats(static_cast<int>(start), static_cast<int>(end));
}

UnivariateSplitCandidate AbsoluteErrorSplitter::makeRootCandidate()
{
    const size_t n = targets.n_elem;
    return makeRootWithoutStats(n, impurity({}, 0, n - 1));
}

float AbsoluteErrorSplitter::leafValue(const UnivariateSplitCandidate& candidate)
{
    return static_cast<float>(rangeStats(candidate.start, candidate.end).median);
}

double AbsoluteErrorSplitter::partitionImpurity(const UnivariateSplitCandidate& candidate)
{
    return impurity({}, candidate.start, candidate.end);
}

double AbsoluteErrorSplitter::impurity(const Stats&, size_t start, size_t end)
{
    return rangeStats(start, end).meanAbsoluteDeviation;
}

AbsoluteErrorSplitter::Stats
AbsoluteErrorSplitter::getPartitionStats(const UnivariateSplitCandidate&)
{
    return {};
}

void AbsoluteErrorSplitter::moveSampleLeft(Stats&, Stats&, size_t)
{
}
