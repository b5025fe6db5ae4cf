// Classification criteria for univariate growth: statistics are class-weight vectors.
// GiniSplitter and EntropySplitter differ only in impurity. The functions the scan calls for every
// cut are defined here, to be inlined into it; the other bodies are in classification_splitter.cpp.
#pragma once

#include "core/split/impurity.hpp"
#include "core/split/splitter.hpp"

namespace split
{

/// A splitter over class labels; the statistics vector of a range holds, per class, the weight of
/// the range's samples with that label.
class ClassificationSplitter : public Splitter<double, size_t>
{
  public:
    /// @param numClasses length of every class-weight vector; labels must be below it
    /// @param labels class index of each sorted position (referenced, not copied)
    /// @param rootTotals when not empty, the class weights of all positions, known exactly: the
    /// root's statistics, which are then not summed again
    ClassificationSplitter(const arma::Row<float>& values,
                           const arma::Row<float>& weights,
                           size_t numClasses,
                           const arma::Row<arma::uword>& labels,
                           const Stats& rootTotals = {});

    UnivariateSplitCandidate makeRootCandidate() override;
    /// The first class of largest weight.
    size_t leafValue(const UnivariateSplitCandidate& candidate) override;
    double partitionImpurity(const UnivariateSplitCandidate& candidate) override;
    void moveSampleLeft(Stats& right, Stats& left, size_t i) override;
    /// The samples one after the other, each moved by this class's moveSampleLeft directly.
    void moveSamplesLeft(Stats& right, Stats& left, size_t first, size_t last) override;

  protected:
    /// Sum of a class-weight vector in index order.
    static double total(const Stats& classWeights);

    const arma::Row<arma::uword>& labels;
    Stats rootTotals;
};

class GiniSplitter final : public ClassificationSplitter
{
  public:
    using ClassificationSplitter::ClassificationSplitter;
    double impurity(const Stats& stats, size_t start, size_t end) override;
    bool findBestSplit(UnivariateSplitCandidate& candidate, size_t minLeafSize) override;
};

class EntropySplitter final : public ClassificationSplitter
{
  public:
    using ClassificationSplitter::ClassificationSplitter;
    double impurity(const Stats& stats, size_t start, size_t end) override;
    bool findBestSplit(UnivariateSplitCandidate& candidate, size_t minLeafSize) override;
};

inline void ClassificationSplitter::moveSampleLeft(Stats& right, Stats& left, size_t i)
{
    const arma::uword k = labels(i);
    const double w = static_cast<double>(weights(i));
    left.at(k) += w;
    right.at(k) -= w;
}

inline void ClassificationSplitter::moveSamplesLeft(Stats& right, Stats& left, size_t first,
                                                    size_t last)
{
    for (size_t i = first; i < last; ++i)
        ClassificationSplitter::moveSampleLeft(right, left, i);
}

inline double ClassificationSplitter::total(const Stats& classWeights)
{
    double sum = 0.0;
    for (double v : classWeights)
        sum += v;
    return sum;
}

inline double GiniSplitter::impurity(const Stats& stats, size_t, size_t)
{
    if (stats.size() != 2)
        return giniImpurity(stats, total(stats));
    // Two classes, the most common case, unrolled: the same operations in the same order.
    const double v0 = stats[0];
    const double v1 = stats[1];
    double sum = 0.0;
    sum += v0;
    sum += v1;
    if (sum <= 0)
        return 0.0;
    const double p0 = v0 / sum;
    const double p1 = v1 / sum;
    double squares = 0.0;
    squares += p0 * p0;
    squares += p1 * p1;
    return 1.0 - squares;
}

inline double EntropySplitter::impurity(const Stats& stats, size_t, size_t)
{
    return entropyImpurity(stats, total(stats));
}

} // namespace split
