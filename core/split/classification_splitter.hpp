// Classification criteria for univariate growth: statistics are class-weight vectors.
// GiniSplitter and EntropySplitter differ only in impurity; bodies in classification_splitter.cpp.
#pragma once

#include "core/split/splitter.hpp"

/// A splitter over class labels; the statistics vector of a range holds, per class, the weight of
/// the range's samples with that label.
class ClassificationSplitter : public Splitter<double, size_t>
{
  public:
    /// @param numClasses length of every class-weight vector; labels must be below it
    /// @param labels class index of each sorted position (referenced, not copied)
    ClassificationSplitter(const arma::Row<float>& values,
                           const arma::Row<float>& weights,
                           size_t numClasses,
                           const arma::Row<arma::uword>& labels);

    UnivariateSplitCandidate makeRootCandidate() override;
    /// The first class of largest weight.
    size_t leafValue(const UnivariateSplitCandidate& candidate) override;
    double partitionImpurity(const UnivariateSplitCandidate& candidate) override;
    void moveSampleLeft(Stats& right, Stats& left, size_t i) override;

  protected:
    /// Sum of a class-weight vector in index order.
    static double total(const Stats& classWeights);

    const arma::Row<arma::uword>& labels;
};

class GiniSplitter : public ClassificationSplitter
{
  public:
    using ClassificationSplitter::ClassificationSplitter;
    double impurity(const Stats& stats, size_t start, size_t end) override;
};

class EntropySplitter : public ClassificationSplitter
{
  public:
    using ClassificationSplitter::ClassificationSplitter;
    double impurity(const Stats& stats, size_t start, size_t end) override;
};
