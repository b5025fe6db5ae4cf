// Python classes CategoricalClassificationDiscretizer and CategoricalRegressionDiscretizer: each
// holds one categorical discretizer whose criterion is chosen by name at construction.
#include "core/discretize/categorical_discretizer.hpp"
#include "modules/discretizers/bindings.hpp"
#include "modules/discretizers/discretizer_binding.hpp"

namespace
{

using namespace discretizers_binding;

class CategoricalClassificationDiscretizerPy
    : public SingleDiscretizerPy<ClassificationDiscretizer, std::uint64_t,
                                 CategoricalClassificationDiscretizer>
{
  public:
    static constexpr const char* defaultCriterion = "gini";

    explicit CategoricalClassificationDiscretizerPy(const std::string& criterion)
        : SingleDiscretizerPy(static_cast<std::int32_t>(
              chooseCriterion(criterion,
                              {{"gini", Gini}, {"entropy", Entropy}, {"log_loss", Entropy}},
                              "'gini', 'entropy', or 'log_loss'")))
    {
    }
};

class CategoricalRegressionDiscretizerPy
    : public SingleDiscretizerPy<RegressionDiscretizer, float, CategoricalRegressionDiscretizer>
{
  public:
    static constexpr const char* defaultCriterion = "squared_error";

    explicit CategoricalRegressionDiscretizerPy(const std::string& criterion)
        : SingleDiscretizerPy(static_cast<std::int32_t>(
              chooseCriterion(criterion,
                              {{"squared_error", SquaredError},
                               {"mse", SquaredError},
                               {"absolute_error", AbsoluteError},
                               {"mae", AbsoluteError}},
                              "'squared_error' or 'absolute_error'")))
    {
    }
};

} // namespace

void bindCategoricalClassificationDiscretizer(py::module_& m)
{
    bindDiscretizerClass<CategoricalClassificationDiscretizerPy>(
        m, "CategoricalClassificationDiscretizer");
}

void bindCategoricalRegressionDiscretizer(py::module_& m)
{
    bindDiscretizerClass<CategoricalRegressionDiscretizerPy>(m,
                                                             "CategoricalRegressionDiscretizer");
}
