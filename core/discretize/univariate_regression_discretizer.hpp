// The regression family of the univariate discretizer: bins one numeric feature against real
// targets with the squared-error or absolute-error splitter S. Body in
// univariate_regression_discretizer_impl.hpp.
#pragma once

#include "core/discretize/univariate_discretizer.hpp"
#include "core/split/absolute_error_splitter.hpp"
#include "core/split/squared_error_splitter.hpp"

namespace discretize
{

/// S is SquaredErrorSplitter or AbsoluteErrorSplitter. A regular bin's statistics are the
/// splitter's ([S1, S2] or empty); the missing bin's are always [sum w*y, sum (w*y)*y].
template <typename S>
class UnivariateRegressionDiscretizer : public UnivariateDiscretizer<double, float>,
                                        public RegressionDiscretizer
{
  public:
    using Splitter = S;
    /// Only features(0) is used.
    void trainWithin(const arma::Mat<float>& X, const arma::Col<arma::uword>& features,
                     const arma::Row<float>& y, const GrowthLimits& limits,
                     const arma::Row<float>& sample_weights) override;
    /// Train on feature `feature` of the samples `order` lists, which come in training order:
    /// the same bins as Train on those samples' columns. The bins' sample lists stay empty: the
    /// order names their samples (see OrderedSamples).
    void TrainOrdered(const arma::Mat<float>& X,
                      size_t feature,
                      const OrderedSamples& order,
                      const arma::Row<float>& y,
                      const GrowthLimits& limits,
                      const arma::Row<float>& sample_weights);

  private:
    /// Adds a missing sample's target to missingStats.
    struct MissingStatsAdder
    {
        std::vector<double>& stats;
        const arma::Row<float>& y;
        void operator()(size_t s, double w) const;
    };
    /// Grows the bins on the sorted samples with this family's splitter.
    void growTargetBins(SortedSamples sorted, const arma::Row<float>& y,
                        const GrowthLimits& limits);
};

} // namespace discretize

#include "univariate_regression_discretizer_impl.hpp"
