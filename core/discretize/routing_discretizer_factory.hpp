// The factory of routing discretizers: turns a split criterion and an input kind into a fresh,
// untrained classification or regression discretizer. Bodies in routing_discretizer_factory.cpp.
#pragma once

#include "core/discretize/inner_discretizer_base.hpp"
#include "core/split/criterion.hpp"

#include <memory>
#include <vector>

/// What a routing discretizer reads.
enum class DiscretizerInputKind : int
{
    Numeric = 0,    ///< one numeric feature (univariate discretizer)
    Categorical = 1 ///< a group of indicator features (categorical discretizer)
};

/// A new, untrained classification discretizer; the caller trains it before any use.
/// @param criterion a Criterion value: Entropy or Gini
/// Throws std::invalid_argument for an unsupported criterion or input kind.
std::unique_ptr<ClassificationDiscretizer> makeClassificationDiscretizer(Criterion criterion,
                                                                         DiscretizerInputKind kind);

/// A one-feature classification discretizer trained on features(0) of X, with the finite values
/// already sorted: finiteOrder lists their columns by ascending value, equal values by ascending
/// column. Trains exactly as Train on the same arguments, without sorting.
/// @param criterion Entropy or Gini
/// Throws std::invalid_argument for an unsupported criterion or an order that is not that one.
std::unique_ptr<ClassificationDiscretizer> trainOrderedClassificationDiscretizer(
    Criterion criterion, const arma::Mat<float>& X, const arma::Col<arma::uword>& features,
    const arma::Row<arma::uword>& y, size_t numClasses, size_t minLeafSize, double minGainSplit,
    size_t maxDepth, size_t maxLeafNodes, const arma::Row<float>& sample_weights,
    const std::vector<size_t>& finiteOrder);

/// A new, untrained regression discretizer; the caller trains it before any use.
/// @param criterion a Criterion value: SquaredError or AbsoluteError
/// Throws std::invalid_argument for an unsupported criterion or input kind.
std::unique_ptr<RegressionDiscretizer> makeRegressionDiscretizer(Criterion criterion,
                                                                 DiscretizerInputKind kind);
