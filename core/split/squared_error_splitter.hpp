// The squared-error criterion of univariate growth: a range is scored by the weighted variance of
// its targets and predicts their weighted mean. Bodies in squared_error_splitter.cpp.
#pragma once

#include "core/split/splitter.hpp"

namespace split
{

/// A splitter over real targets. The statistics vector of a range is [S1, S2] with
/// S1 = sum w*y and S2 = sum (w*y)*y, both in double; the range weight comes from
/// cumulativeWeights and is not part of the vector.
class SquaredErrorSplitter final : public Splitter<double, float>
{
  public:
    /// @param targets target of each sorted position (referenced, not copied)
    SquaredErrorSplitter(const arma::Row<float>& values,
                         const arma::Row<float>& weights,
                         const arma::Row<float>& targets);

    UnivariateSplitCandidate makeRootCandidate() override;
    /// Weighted mean of the range's targets, rounded to float.
    /// @throws std::runtime_error when the candidate's weight is not positive
    float leafValue(const UnivariateSplitCandidate& candidate) override;
    double partitionImpurity(const UnivariateSplitCandidate& candidate) override;
    /// Weighted variance of [start, end]; 0 for an empty range.
    double impurity(const Stats& stats, size_t start, size_t end) override;
    void moveSampleLeft(Stats& right, Stats& left, size_t i) override;
    /// The same sums as moving one sample at a time, with one bounds check for the whole run.
    void moveSamplesLeft(Stats& right, Stats& left, size_t first, size_t last) override;
    bool findBestSplit(UnivariateSplitCandidate& candidate, size_t minLeafSize) override;

  private:
    const arma::Row<float>& targets;
};

} // namespace split
