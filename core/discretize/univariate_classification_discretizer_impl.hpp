// Body of the univariate classification training; see univariate_classification_discretizer.hpp.
#pragma once

#include "core/discretize/class_labels.hpp"

#include <utility>

namespace discretize
{

// Trains the bins of one numeric feature against class labels. Both entry points zero the class
// weights of the missing bin, collect the finite samples in sorted order while a callback adds
// each non-finite sample's weight to its class, and hand the result to growClassBins, which
// supplies the splitter. They differ in where the order comes from: trainWithin sorts the samples
// itself, TrainOrdered takes an order made beforehand. missingStats must have its numClasses
// entries before the samples are collected, because the callback indexes it by label.
template <typename S>
void UnivariateClassificationDiscretizer<S>::trainWithin(const arma::Mat<float>& X,
                                                         const arma::Col<arma::uword>& features,
                                                         const arma::Row<arma::uword>& y,
                                                         size_t numClasses,
                                                         const GrowthLimits& limits,
                                                         const arma::Row<float>& sample_weights)
{
    selectFeature(X, features, y.n_elem);
    checkClassLabels(y, numClasses, "UnivariateClassificationDiscretizer::Train()");
    missingStats.assign(numClasses, 0.0);
    SortedSamples sorted =
        sortSamples(X, sample_weights, [&](size_t s, double w) { missingStats.at(y(s)) += w; });
    growClassBins(std::move(sorted), y, numClasses, limits);
}

template <typename S>
void UnivariateClassificationDiscretizer<S>::TrainOrdered(const arma::Mat<float>& X,
                                                          size_t feature,
                                                          const OrderedSamples& order,
                                                          const arma::Row<arma::uword>& y,
                                                          size_t numClasses,
                                                          const GrowthLimits& limits,
                                                          const arma::Row<float>& sample_weights,
                                                          const std::vector<double>& nodeTotals)
{
    missingStats.assign(numClasses, 0.0);
    SortedSamples sorted = orderedSamples(X, feature, order, sample_weights,
                                          [&](size_t s, double w) { missingStats.at(y(s)) += w; });
    // Copied because the loop below changes it. An empty vector passes the size check, skips the
    // loop and reaches the splitter still empty, which stands for totals not given.
    std::vector<double> finiteTotals = nodeTotals;
    if (!finiteTotals.empty() && finiteTotals.size() != numClasses)
        throw std::invalid_argument("UnivariateClassificationDiscretizer::TrainOrdered(): "
                                    "nodeTotals needs one weight per class");
    // The caller's totals cover all samples of the order, but the splitter sees only the finite
    // ones. Totals {5, 3} with missing weights {1, 0} become {4, 3}.
    for (size_t k = 0; k < finiteTotals.size(); ++k)
        finiteTotals[k] -= missingStats.at(k); // exact, as the totals are
    growClassBins(std::move(sorted), y, numClasses, limits, finiteTotals);
}

template <typename S>
void UnivariateClassificationDiscretizer<S>::growClassBins(SortedSamples sorted,
                                                           const arma::Row<arma::uword>& y,
                                                           size_t numClasses,
                                                           const GrowthLimits& limits,
                                                           const std::vector<double>& finiteTotals)
{
    // Returning before growBins also leaves the trained flag alone, so a new discretizer given
    // only non-finite values stays untrained and requireTrained keeps throwing.
    if (sorted.values.is_empty())
        return; // nothing finite to grow on: keep the previous bins, if any

    // finiteTotals is captured by reference, which holds because it outlives the growBins call
    // that receives the lambda.
    const auto makeSplitter = [numClasses, &finiteTotals](const arma::Row<float>& values,
                                                          const arma::Row<float>& weights,
                                                          const arma::Row<arma::uword>& labels) {
        return S(values, weights, numClasses, labels, finiteTotals);
    };
    growBins(std::move(sorted), y, makeSplitter, limits);
}

} // namespace discretize
