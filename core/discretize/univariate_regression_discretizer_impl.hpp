// Body of the univariate regression training; see univariate_regression_discretizer.hpp.
#pragma once

#include <type_traits>
#include <utility>

namespace discretize
{

template <typename S>
void UnivariateRegressionDiscretizer<S>::grow(const arma::Mat<float>& X,
                                              const arma::Col<arma::uword>& features,
                                              const arma::Row<float>& y, const GrowthLimits& limits,
                                              const arma::Row<float>& sample_weights)
{
    selectFeature(X, features, y.n_elem);
    // The splitter checks this too; checking here fails before the samples are sorted.
    if constexpr (std::is_same_v<S, split::AbsoluteErrorSplitter>)
        split::AbsoluteErrorSplitter::checkWaveletPositions(
            X.n_cols, "UnivariateRegressionDiscretizer<AbsoluteErrorSplitter>::Train()");
    missingStats.assign(2, 0.0);
    SortedSamples sorted = sortSamples(X, sample_weights, [&](size_t s, double w) {
        const double target = static_cast<double>(y(s));
        const double d = target * w;
        missingStats[0] += d;
        missingStats[1] += d * target;
    });
    if (sorted.indices.empty())
        return; // nothing finite to grow on: keep the previous bins, if any

    const auto makeSplitter = [](const arma::Row<float>& values, const arma::Row<float>& weights,
                                 const arma::Row<float>& targets) {
        return S(values, weights, targets);
    };
    growBins(std::move(sorted), y, makeSplitter, limits);
}

} // namespace discretize
