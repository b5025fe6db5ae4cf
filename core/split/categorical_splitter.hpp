// One-versus-rest split search over a group of indicator rows, for the categorical discretizer's
// decision chain: the base with the search, root and children (categorical_splitter_impl.hpp)
// and the classification and regression statistics (categorical_splitter.cpp).
#pragma once

#include "core/common/criterion.hpp"
#include "core/split/sample_statistics.hpp"

#include <armadillo>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace split
{

/// A sample has a category when its indicator value is at least this, compared in single
/// precision; a NaN value therefore never counts.
constexpr float kIndicatorThreshold = 0.5f;

/// True when an indicator value marks its category as present.
inline bool hasCategory(float value)
{
    return value >= kIndicatorThreshold;
}

/// One node of categorical growth: a list of samples and, once searched, its best split. The on
/// side holds the samples that have the category splitFeature, the off side all others.
struct CategoricalSplitCandidate
{
    size_t depth = 0;
    size_t nodeId = 0;                  ///< index in the discretizer's node list
    std::vector<arma::uword> samples;   ///< column indices of X
    std::vector<arma::uword> features;  ///< indicator rows still available, in order
    size_t count = 0;
    double weight = 0.0;
    double impurity = 0.0;
    double gain = 0.0;                  ///< impurity decrease of the best split; 0 when none
    arma::uword splitFeature = 0;
    std::vector<arma::uword> onSamples; ///< samples with the category, in node order
    std::vector<arma::uword> offSamples;
    bool terminal = false;              ///< never split (the on child of a split)
};

/// Searches and applies one-versus-rest splits. E is the statistics type (double); T the type
/// of a leaf prediction. Every statistic is recomputed from the sample list on each call.
/// The referenced inputs must outlive the splitter; all element access is bounds-checked.
template <typename E, typename T>
class CategoricalSplitter
{
  public:
    using SampleList = std::vector<arma::uword>;
    /// Impurities of the off and on side of one candidate split, given their totalWeight.
    using SideScorer = std::function<std::pair<E, E>(const SampleList& off, E offWeight,
                                                     const SampleList& on, E onWeight)>;

    /// @param X features x samples matrix of indicator values
    /// @param sampleWeights one weight per column of X
    /// @param featureIndices the rows of X that form the categorical input
    /// @param responses one label or target per column of X
    CategoricalSplitter(const arma::Mat<float>& X, const arma::Row<float>& sampleWeights,
                        const std::vector<arma::uword>& featureIndices,
                        const arma::Row<T>& responses);
    virtual ~CategoricalSplitter() = default;

    /// Prediction of a bin holding these samples.
    virtual T leafValue(const SampleList& samples) const = 0;
    virtual E impurity(const SampleList& samples) const = 0;
    /// The statistics vector the discretizer stores for a bin holding these samples.
    virtual std::vector<E> getPartitionStats(const SampleList& samples) const = 0;
    /// impurity of a list whose getPartitionStats and totalWeight are given, bit for bit; none
    /// when the criterion does not work from those statistics.
    virtual std::optional<E> impurityOfStatistics(const std::vector<E>& stats, E weight) const;
    /// How far a gain computed from statistics that were added up in another order than the
    /// sample lists' may lie from the gain of the lists: 0 when every sum of the per-sample terms
    /// is exact, whatever its order; none when no bound is known.
    virtual std::optional<E> statisticsTolerance() const;

    /// Weights of the listed samples, widened and added in list order; 0 for an empty list.
    E totalWeight(const SampleList& samples) const;
    /// The node of every sample, with every feature of featureIndices available.
    CategoricalSplitCandidate makeRootCandidate() const;
    /// Finds the feature whose one-versus-rest split decreases the impurity most (the first of
    /// equal ones) and writes it into the candidate; gain 0 and false when there is none.
    /// @param minLeafSize least number of samples on each side
    bool findBestSplit(CategoricalSplitCandidate& candidate, size_t minLeafSize) const;
    /// The off child (splitFeature no longer available) and the terminal on child, in that order.
    std::vector<CategoricalSplitCandidate>
    makeChildren(const CategoricalSplitCandidate& candidate) const;
    /// The children of makeChildren when each side's totalWeight and impurity are known; the
    /// candidate's on and off lists move into them.
    std::vector<CategoricalSplitCandidate> makeChildren(CategoricalSplitCandidate&& candidate,
                                                        E offWeight, E offImpurity, E onWeight,
                                                        E onImpurity) const;

    /// The scorer of the candidates of one node, valid while nodeSamples lives. Here each side is
    /// scored alone by impurity; a criterion that can share work across the candidates of a node
    /// overrides this.
    virtual SideScorer sideScorer(const SampleList& nodeSamples) const;
    /// The impurity decrease of a split of a node of the given impurity and weight.
    static E gainOf(E parentImpurity, E parentWeight, E offImpurity, E offWeight, E onImpurity,
                    E onWeight);
    /// The entries of samples that are not in on, a subsequence of samples; order kept.
    static SampleList complement(const SampleList& samples, const SampleList& on);

  protected:
    /// The positions in samples of the entries of on, a subsequence of samples.
    static std::vector<size_t> positionsIn(const SampleList& samples, const SampleList& on);

    const arma::Mat<float>* X;
    const arma::Row<float>* sampleWeights;
    const std::vector<arma::uword>* featureIndices;
    const arma::Row<T>* responses;

  private:
    /// A node over the given samples and features, with count, weight and impurity computed.
    CategoricalSplitCandidate makeNode(size_t depth, SampleList samples,
                                       std::vector<arma::uword> features) const;
};

/// Class labels 0 .. numClasses-1 under the Gini or entropy criterion; statistics are class weights.
class CategoricalClassificationSplitter : public CategoricalSplitter<double, arma::uword>
{
  public:
    /// @param numClasses length of every class-weight vector; labels must be below it
    /// @param criterion Gini or Entropy; std::invalid_argument otherwise
    CategoricalClassificationSplitter(const arma::Mat<float>& X,
                                      const arma::Row<float>& sampleWeights,
                                      const std::vector<arma::uword>& featureIndices,
                                      const arma::Row<arma::uword>& labels, size_t numClasses,
                                      criteria::Criterion criterion);

    /// Throws std::invalid_argument unless the criterion is Gini or Entropy.
    static void checkCriterion(criteria::Criterion criterion);

    /// The first class of largest weight; 0 when every weight is 0.
    arma::uword leafValue(const SampleList& samples) const override;
    double impurity(const SampleList& samples) const override;
    /// Per class, the weight of the listed samples with that label.
    std::vector<double> getPartitionStats(const SampleList& samples) const override;
    std::optional<double> impurityOfStatistics(const std::vector<double>& classWeights,
                                               double weight) const override;
    /// Class weights are sums of the sample weights alone: exact in every order when the
    /// weights allow it, else within a bound that grows with the number of classes.
    std::optional<double> statisticsTolerance() const override;

    size_t numClasses;
    criteria::Criterion criterion;
};

/// Real targets under the squared-error or absolute-error criterion. Squared-error statistics are
/// [sum w*y, sum w*y*y]; absolute error keeps none and works from the weighted median.
class CategoricalRegressionSplitter : public CategoricalSplitter<double, float>
{
  public:
    /// @param criterion SquaredError or AbsoluteError; std::invalid_argument otherwise
    CategoricalRegressionSplitter(const arma::Mat<float>& X, const arma::Row<float>& sampleWeights,
                                  const std::vector<arma::uword>& featureIndices,
                                  const arma::Row<float>& targets, criteria::Criterion criterion);

    /// Throws std::invalid_argument unless the criterion is SquaredError or AbsoluteError.
    static void checkCriterion(criteria::Criterion criterion);

    /// Weighted mean (squared error) or weighted median (absolute error), rounded to float.
    float leafValue(const SampleList& samples) const override;
    double impurity(const SampleList& samples) const override;
    std::vector<double> getPartitionStats(const SampleList& samples) const override;
    /// Squared error only: absolute error has no statistics to work from.
    std::optional<double> impurityOfStatistics(const std::vector<double>& stats,
                                               double weight) const override;
    /// Squared error only; the bound scales with the largest squared target.
    std::optional<double> statisticsTolerance() const override;

    /// Under absolute error, the weighted medians of each candidate's sides come from one ordering
    /// of the node's targets, filtered, wherever that gives the same bits as scoring each side.
    SideScorer sideScorer(const SampleList& nodeSamples) const override;

    criteria::Criterion criterion;

  private:
    /// Targets and weights of the listed samples, in list order.
    void gather(const SampleList& samples, std::vector<float>& values,
                std::vector<float>& weights) const;
};

} // namespace split

#include "categorical_splitter_impl.hpp"
