// Routing discretizers by criterion and input kind; see routing_discretizer_factory.hpp.
#include "core/discretize/routing_discretizer_factory.hpp"

#include "core/discretize/categorical_discretizer.hpp"
#include "core/discretize/univariate_classification_discretizer.hpp"
#include "core/discretize/univariate_regression_discretizer.hpp"
#include "core/split/criterion.hpp"

#include <stdexcept>

using split::AbsoluteErrorSplitter;
using split::Criterion;
using split::EntropySplitter;
using split::GiniSplitter;
using split::SquaredErrorSplitter;

namespace discretize
{

std::unique_ptr<ClassificationDiscretizer> makeClassificationDiscretizer(Criterion criterion,
                                                                         DiscretizerInputKind kind)
{
    // The categorical constructor checks the criterion itself, so that kind is decided first.
    if (kind == DiscretizerInputKind::Categorical)
        return std::make_unique<CategoricalClassificationDiscretizer>(criterion);
    if (kind != DiscretizerInputKind::Numeric)
        throw std::invalid_argument(
            "makeClassificationDiscretizer: unsupported DiscretizerInputKind");
    if (criterion == Criterion::Gini)
        return std::make_unique<UnivariateClassificationDiscretizer<GiniSplitter>>();
    if (criterion == Criterion::Entropy)
        return std::make_unique<UnivariateClassificationDiscretizer<EntropySplitter>>();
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
    if (criterion == Criterion::SquaredError)
        return std::make_unique<UnivariateRegressionDiscretizer<SquaredErrorSplitter>>();
    if (criterion == Criterion::AbsoluteError)
        return std::make_unique<UnivariateRegressionDiscretizer<AbsoluteErrorSplitter>>();
    throw std::invalid_argument(
        "makeRegressionDiscretizer: numeric input requires SquaredError or AbsoluteError");
}

} // namespace discretize
