// The factory of routing discretizers: turns a split criterion and an input kind into a fresh,
// untrained classification or regression discretizer. Bodies in routing_discretizer_factory.cpp.
#pragma once

#include "core/common/criterion.hpp"
#include "core/discretize/inner_discretizer_base.hpp"

#include <memory>

namespace discretize
{

/// What a routing discretizer reads.
enum class DiscretizerInputKind : int
{
    Numeric = 0,    ///< one numeric feature (univariate discretizer)
    Categorical = 1 ///< a group of indicator features (categorical discretizer)
};

/// A new, untrained classification discretizer; the caller trains it before any use.
/// @param criterion a Criterion value: Entropy or Gini
/// Throws std::invalid_argument for an unsupported criterion or input kind.
std::unique_ptr<ClassificationDiscretizer>
makeClassificationDiscretizer(criteria::Criterion criterion, DiscretizerInputKind kind);

/// A new, untrained regression discretizer; the caller trains it before any use.
/// @param criterion a Criterion value: SquaredError or AbsoluteError
/// Throws std::invalid_argument for an unsupported criterion or input kind.
std::unique_ptr<RegressionDiscretizer> makeRegressionDiscretizer(criteria::Criterion criterion,
                                                                 DiscretizerInputKind kind);

} // namespace discretize
