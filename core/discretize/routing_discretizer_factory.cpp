// Routing discretizers by criterion and input kind; see routing_discretizer_factory.hpp.
#include "core/discretize/routing_discretizer_factory.hpp"

#include "core/common/criterion.hpp"
#include "core/discretize/categorical_discretizer.hpp"
#include "core/discretize/univariate_classification_discretizer.hpp"
#include "core/discretize/univariate_regression_discretizer.hpp"
#include "core/split/splitter_criterion.hpp"

#include <stdexcept>

using criteria::Criterion;

namespace discretize
{

// Builds an untrained discretizer for a criterion and an input kind, with one function for class
// labels and one for real targets. Both decide in the same order: the categorical kind goes
// straight to its constructor, anything else but Numeric is refused, and a numeric input has its
// criterion matched to a splitter type that becomes a template argument. Each path ends in an
// owning, non-null pointer or an exception, so callers need no null check.
std::unique_ptr<ClassificationDiscretizer> makeClassificationDiscretizer(Criterion criterion,
                                                                         DiscretizerInputKind kind)
{
    // The categorical constructor checks the criterion itself, so that kind is decided first.
    if (kind == DiscretizerInputKind::Categorical)
        return std::make_unique<CategoricalClassificationDiscretizer>(criterion);
    // An enum with a fixed int base can hold values without a name, such as a cast 2; those stop
    // here instead of being taken for numeric.
    if (kind != DiscretizerInputKind::Numeric)
        throw std::invalid_argument(
            "makeClassificationDiscretizer: unsupported DiscretizerInputKind");
    // The run-time criterion becomes a compile-time type here: the lambda receives a tag whose
    // nested type is the splitter class. An empty pointer means no splitter was chosen and falls
    // through to the throw.
    if (auto made = split::makeForCriterion<std::unique_ptr<ClassificationDiscretizer>>(
            criterion, split::ClassificationSplitters{}, [](auto splitter) {
                using S = typename decltype(splitter)::type;
                return std::make_unique<UnivariateClassificationDiscretizer<S>>();
            }))
        return made;
    throw std::invalid_argument(
        "makeClassificationDiscretizer: numeric input requires Entropy or Gini");
}

std::unique_ptr<RegressionDiscretizer> makeRegressionDiscretizer(Criterion criterion,
                                                                 DiscretizerInputKind kind)
{
    // As above: the categorical constructor judges the criterion itself.
    if (kind == DiscretizerInputKind::Categorical)
        return std::make_unique<CategoricalRegressionDiscretizer>(criterion);
    if (kind != DiscretizerInputKind::Numeric)
        throw std::invalid_argument("makeRegressionDiscretizer: unsupported DiscretizerInputKind");
    if (auto made = split::makeForCriterion<std::unique_ptr<RegressionDiscretizer>>(
            criterion, split::RegressionSplitters{}, [](auto splitter) {
                using S = typename decltype(splitter)::type;
                // The result converts to a pointer to the interface, whose virtual destructor lets
                // the caller delete it without knowing S.
                return std::make_unique<UnivariateRegressionDiscretizer<S>>();
            }))
        return made;
    throw std::invalid_argument(
        "makeRegressionDiscretizer: numeric input requires SquaredError or AbsoluteError");
}

} // namespace discretize
