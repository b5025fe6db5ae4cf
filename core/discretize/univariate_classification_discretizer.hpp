// The classification family of the univariate discretizer: bins one numeric feature against class
// labels with the Gini or entropy splitter S. Body in univariate_classification_discretizer_impl.hpp.
#pragma once

#include "core/discretize/univariate_discretizer.hpp"
#include "core/split/classification_splitter.hpp"

namespace discretize
{

/// S is GiniSplitter or EntropySplitter.
template <typename S>
class UnivariateClassificationDiscretizer : public UnivariateDiscretizer<double, size_t>,
                                            public ClassificationDiscretizer
{
  public:
    using Splitter = S;
    /// Only features(0) is used. Labels must be below numClasses.
    void trainWithin(const arma::Mat<float>& X, const arma::Col<arma::uword>& features,
                     const arma::Row<arma::uword>& y, size_t numClasses,
                     const GrowthLimits& limits, const arma::Row<float>& sample_weights) override;
    /// Train on feature `feature` of the samples `order` lists, which come in training order:
    /// the same bins as Train on those samples' columns. The bins' sample lists stay empty: the
    /// order names their samples (see OrderedSamples).
    /// @param nodeTotals when not empty, the weight of each class among all the order's samples,
    /// given by a caller that knows it exactly as any order of summing would give it (whole
    /// weights): the bins' statistics are then not summed again
    void TrainOrdered(const arma::Mat<float>& X,
                      size_t feature,
                      const OrderedSamples& order,
                      const arma::Row<arma::uword>& y,
                      size_t numClasses,
                      const GrowthLimits& limits,
                      const arma::Row<float>& sample_weights,
                      const std::vector<double>& nodeTotals = {});

  private:
    /// Grows the bins on the sorted samples with this family's splitter; finiteTotals, when not
    /// empty, are the class weights of the sorted samples.
    void growClassBins(SortedSamples sorted, const arma::Row<arma::uword>& y, size_t numClasses,
                       const GrowthLimits& limits, const std::vector<double>& finiteTotals = {});
};

} // namespace discretize

#include "univariate_classification_discretizer_impl.hpp"
