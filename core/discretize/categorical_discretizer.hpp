// The discretizer of a group of indicator rows: it grows a decision chain of one-versus-rest
// splits, whose leaves are the bins, plus a missing bin for samples with no active indicator.
// The template base is in categorical_discretizer_impl.hpp, the two concrete classes in
// categorical_discretizer.cpp.
#pragma once

#include "core/discretize/inner_discretizer_base.hpp"
#include "core/split/categorical_splitter.hpp"
#include "core/split/categorical_splitter_levels.hpp"

#include <cstdint>

namespace discretize
{

/// One node of the decision chain. A sample at an inner node goes to the bin onLeaf when it has
/// the category splitFeature and on to nextNode otherwise.
struct CategoricalNode
{
    bool isLeaf = true;
    size_t leafIndex = 0;       ///< bin of a leaf node
    arma::uword splitFeature = 0;
    size_t nextNode = 0;
    size_t onLeaf = 0;
};

/// Bins a categorical input. The first chosen category a sample has decides its bin; a sample
/// with none of the chosen categories falls into the last chain leaf, and one with no active
/// indicator at all (when mapped) into the missing bin. T is the type of a bin prediction.
template <typename E, typename T>
class CategoricalDiscretizer : public virtual InnerDiscretizerBase<E>
{
  public:
    /// Bin of every column of X; only the rows of featureIndices and of the chain are read.
    void transform(const arma::Mat<float>& X, arma::Row<arma::uword>& out) const override;
    /// Bin of one sample.
    /// @param featureValues the sample's value of each row of featureIndices, in that order
    size_t transformSample(const std::vector<float>& featureValues) const override;
    /// For each feature f below numFeatures, the bin of a sample whose only category is f.
    std::vector<size_t> binOfEachFeature(size_t numFeatures) const;
    /// Also empties the sample list of every leaf; the chain and the bins stay.
    void releaseSampleLists() override;

    std::int32_t treeState = 0;            ///< 0 new, 1 tree grown, 2 leaves processed
    std::vector<arma::uword> featureIndices; ///< indicator rows of the last training call
    std::vector<T> binPredictions;         ///< per bin, the missing bin included (0 there)
    std::vector<CategoricalNode> nodes;    ///< the decision chain; node 0 is the root
    std::vector<std::vector<arma::uword>> leaves; ///< sample list per leaf, in creation order

  protected:
    /// Throws std::invalid_argument unless y has one entry per column of X.
    static void checkResponseLength(const arma::Mat<float>& X, size_t yLength);
    /// Checks every feature against X and stores them as featureIndices.
    void selectFeatures(const arma::Mat<float>& X, const arma::Col<arma::uword>& features);
    /// The categories of the rows of featureIndices in X, after selectFeatures.
    split::CategoricalLevels indicatorLevels(const arma::Mat<float>& X,
                                             const arma::Col<arma::uword>& features);
    /// The codes' levels as features 0 .. numLevels-1.
    split::CategoricalLevels codeLevels(const arma::Row<arma::uword>& codes, size_t numLevels);
    /// The given weights, or ones when none are given; their length must match X.
    static arma::Row<float> trainingWeights(const arma::Mat<float>& X,
                                            const arma::Row<float>& sample_weights);

    /// Grows the chain with the shared growth loop and records its leaves. Clears every output
    /// and marks the discretizer untrained first.
    /// @param levels the categories of every sample, under the feature ids of featureIndices
    void buildTree(split::CategoricalSplitter<E, T>& splitter,
                   const split::CategoricalLevels& levels,
                   const GrowthLimits& limits);
    /// Turns the leaves into bins, appends the missing bin and marks the discretizer trained.
    void processLeaves(const split::CategoricalSplitter<E, T>& splitter);

  private:
    /// Appends the candidate's samples as a new leaf and makes its node a leaf of that bin.
    void makeLeaf(const split::CategoricalSplitCandidate& candidate);
    /// The bin after the regular ones.
    size_t missingBin() const;
    /// Bin reached by walking the chain from the root; sampleHasCategory(f) tells whether the
    /// sample has the category of row f.
    template <typename HasCategory>
    size_t walkChain(HasCategory sampleHasCategory) const;
};

/// Class labels under the Gini or entropy criterion.
class CategoricalClassificationDiscretizer : public CategoricalDiscretizer<double, arma::uword>,
                                             public ClassificationDiscretizer
{
  public:
    /// @param criterion Gini or Entropy; std::invalid_argument otherwise
    explicit CategoricalClassificationDiscretizer(criteria::Criterion criterion);

    const CategoricalDiscretizer<double, arma::uword>* categoricalClassification() const override
    {
        return this;
    }

    /// Every entry of features is an indicator row, used in order. Labels must be below
    /// numClasses, and numClasses at least 2.
    void trainWithin(const arma::Mat<float>& X, const arma::Col<arma::uword>& features,
                     const arma::Row<arma::uword>& y, size_t numClasses,
                     const GrowthLimits& limits, const arma::Row<float>& sample_weights) override;
    /// Train on one category code per sample, as on the one-hot rows 0 .. numLevels-1 of the
    /// codes, bit for bit, without those rows: memory grows with samples plus levels.
    void TrainOnCodes(const arma::Row<arma::uword>& codes,
                      size_t numLevels,
                      const arma::Row<arma::uword>& y,
                      size_t numClasses,
                      const GrowthLimits& limits,
                      const arma::Row<float>& sample_weights);

    criteria::Criterion criterion;

  private:
    /// The checks and steps of Train; makeLevels selects the features and reads the categories.
    template <typename MakeLevels>
    void fit(const arma::Mat<float>& X, MakeLevels makeLevels, const arma::Row<arma::uword>& y,
             size_t numClasses, const GrowthLimits& limits,
             const arma::Row<float>& sample_weights);
};

/// Real targets under the squared-error or absolute-error criterion.
class CategoricalRegressionDiscretizer : public CategoricalDiscretizer<double, float>,
                                         public RegressionDiscretizer
{
  public:
    /// @param criterion SquaredError or AbsoluteError; std::invalid_argument otherwise
    explicit CategoricalRegressionDiscretizer(criteria::Criterion criterion);

    /// Every entry of features is an indicator row, used in order.
    void trainWithin(const arma::Mat<float>& X, const arma::Col<arma::uword>& features,
                     const arma::Row<float>& y, const GrowthLimits& limits,
                     const arma::Row<float>& sample_weights) override;
    /// Train on one category code per sample; see the classification discretizer.
    void TrainOnCodes(const arma::Row<arma::uword>& codes,
                      size_t numLevels,
                      const arma::Row<float>& y,
                      const GrowthLimits& limits,
                      const arma::Row<float>& sample_weights);

    criteria::Criterion criterion;

  private:
    template <typename MakeLevels>
    void fit(const arma::Mat<float>& X, MakeLevels makeLevels, const arma::Row<float>& y,
             const GrowthLimits& limits, const arma::Row<float>& sample_weights);
};

} // namespace discretize

#include "categorical_discretizer_impl.hpp"
