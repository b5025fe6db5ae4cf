// The absolute-error criterion of univariate growth: a range is scored by the weighted mean
// absolute deviation of its targets from their weighted median, which is also its prediction.
// Medians cannot be updated as a cut moves, so every score is a range query on a WaveletTreeMAE
// built once over the sorted targets. Bodies in absolute_error_splitter.cpp.
#pragma once

#include "core/split/splitter.hpp"
#include "core/split/wavelet_tree_mae.hpp"

/// A splitter over real targets that keeps no per-range statistics: statsSize is 0 and every
/// statistics vector is empty. Positions are passed to the wavelet tree as 32-bit ints, so the
/// splitter holds fewer than 2^31 samples.
class AbsoluteErrorSplitter : public Splitter<double, float>
{
  public:
    /// @param targets target of each sorted position (referenced, not copied)
    /// @throws std::invalid_argument when there are 2^31 samples or more, or when weights and
    ///         targets differ in length
    AbsoluteErrorSplitter(const arma::Row<float>& values,
                          const arma::Row<float>& weights,
                          const arma::Row<float>& targets);

    /// Throws std::invalid_argument naming `operation` and n unless n positions fit the wavelet
    /// tree's 32-bit positions (n < 2^31).
    static void checkWaveletPositions(size_t n,
                                      const char* operation = "AbsoluteErrorSplitter");

    /// The root over all samples; registers no statistics.
    UnivariateSplitCandidate makeRootCandidate() override;
    /// Weighted median of the range's targets, rounded to float; 0.0 for a range of weight <= 0.
    float leafValue(const UnivariateSplitCandidate& candidate) override;
    double partitionImpurity(const UnivariateSplitCandidate& candidate) override;
    /// Weighted mean absolute deviation of [start, end] around its median; stats are ignored.
    double impurity(const Stats& stats, size_t start, size_t end) override;
    /// The empty statistics vector, for every range.
    Stats getPartitionStats(const UnivariateSplitCandidate& candidate) override;
    /// Nothing to move: there are no statistics.
    void moveSampleLeft(Stats& right, Stats& left, size_t i) override;

  private:
    /// The wavelet tree's answer for positions [start, end].
    RangeMedianStats rangeStats(size_t start, size_t end) const;

    const arma::Row<float>& targets;
    WaveletTreeMAE waveletTree;
};
