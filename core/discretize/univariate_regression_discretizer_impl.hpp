// Body of the univariate regression training; see univariate_regression_discretizer.hpp.
#pragma once

#include <type_traits>
#include <utility>

namespace discretize
{

// Trains regression bins from either unsorted columns or a ready sample order. Both entry points
// zero missingStats, gather the sorted samples while MissingStatsAdder sums up the missing
// targets, and hand the result to growTargetBins, which supplies the splitter S to the shared
// growBins. The zeroing has to come first, because the adder writes into missingStats by reference
// and the shared steps do not reset it.
template <typename S>
void UnivariateRegressionDiscretizer<S>::trainWithin(const arma::Mat<float>& X,
                                                     const arma::Col<arma::uword>& features,
                                                     const arma::Row<float>& y,
                                                     const GrowthLimits& limits,
                                                     const arma::Row<float>& sample_weights)
{
    // Also sets featureIndex, which sortSamples reads.
    selectFeature(X, features, y.n_elem);
    // The splitter checks this too; checking here fails before the samples are sorted.
    if constexpr (std::is_same_v<S, split::AbsoluteErrorSplitter>)
        split::AbsoluteErrorSplitter::checkWaveletPositions(
            X.n_cols, "UnivariateRegressionDiscretizer<AbsoluteErrorSplitter>::Train()");
    missingStats.assign(2, 0.0);
    SortedSamples sorted = sortSamples(X, sample_weights, MissingStatsAdder{missingStats, y});
    growTargetBins(std::move(sorted), y, limits);
}

template <typename S>
void UnivariateRegressionDiscretizer<S>::TrainOrdered(const arma::Mat<float>& X,
                                                      size_t feature,
                                                      const OrderedSamples& order,
                                                      const arma::Row<float>& y,
                                                      const GrowthLimits& limits,
                                                      const arma::Row<float>& sample_weights)
{
    // Missing samples count towards the limit too, as they do through X.n_cols in trainWithin.
    if constexpr (std::is_same_v<S, split::AbsoluteErrorSplitter>)
        split::AbsoluteErrorSplitter::checkWaveletPositions(
            order.numFinite + order.numMissing,
            "UnivariateRegressionDiscretizer<AbsoluteErrorSplitter>::TrainOrdered()");
    missingStats.assign(2, 0.0);
    SortedSamples sorted =
        orderedSamples(X, feature, order, sample_weights, MissingStatsAdder{missingStats, y});
    growTargetBins(std::move(sorted), y, limits);
}

// A target of 3 with weight 2 adds 6 and 18. Both products are taken in double.
template <typename S>
void UnivariateRegressionDiscretizer<S>::MissingStatsAdder::operator()(size_t s, double w) const
{
    const double target = static_cast<double>(y(s));
    const double d = target * w;
    stats[0] += d;
    stats[1] += d * target;
}

template <typename S>
void UnivariateRegressionDiscretizer<S>::growTargetBins(SortedSamples sorted,
                                                        const arma::Row<float>& y,
                                                        const GrowthLimits& limits)
{
    // Without samples there is no last position: n - 1 in the absolute-error splitter's
    // makeRootCandidate would wrap around.
    if (sorted.values.is_empty())
        return; // nothing finite to grow on: keep the previous bins, if any

    // growBins calls this with the targets already in sorted order, so entry k of all three rows
    // belongs to the same sample.
    const auto makeSplitter = [](const arma::Row<float>& values, const arma::Row<float>& weights,
                                 const arma::Row<float>& targets) {
        return S(values, weights, targets);
    };
    growBins(std::move(sorted), y, makeSplitter, limits);
}

} // namespace discretize
