// Python classes CategoricalClassificationDiscretizer and CategoricalRegressionDiscretizer: each
// holds one categorical discretizer whose criterion is chosen by name at construction.
#include "core/discretize/categorical_discretizer.hpp"
#include "modules/discretizers/bindings.hpp"
#include "modules/discretizers/discretizer_binding.hpp"

using criteria::CriterionKind;
using discretize::CategoricalClassificationDiscretizer;
using discretize::CategoricalRegressionDiscretizer;
using discretize::ClassificationDiscretizer;
using discretize::RegressionDiscretizer;

namespace
{

using namespace discretizers_binding;

// The first template argument makes bindDiscretizerClass register the Train that takes numClasses
// and integer labels; the second is the NumPy type getBinPredictions returns.
class CategoricalClassificationDiscretizerPy
    : public SingleDiscretizerPy<ClassificationDiscretizer, std::uint64_t,
                                 CategoricalClassificationDiscretizer>
{
  public:
    // Becomes the Python constructor's default and passes through chooseCriterion like user input,
    // so it must stay an accepted classification name.
    static constexpr const char* defaultCriterion = "gini";

    // The lookup runs before the base is built, so a refused string leaves no object. " Gini " is
    // looked up as "gini"; a regression name throws std::invalid_argument because its kind
    // differs. The quoted list only words that message and must be kept in step with the criterion
    // table by hand.
    explicit CategoricalClassificationDiscretizerPy(const std::string& criterion)
        : SingleDiscretizerPy(chooseCriterion(criterion, CriterionKind::Classification,
                                              "'gini', 'entropy', or 'log_loss'"))
    {
    }
};

// With this trainer type, Train has no numClasses and reads y as float targets.
class CategoricalRegressionDiscretizerPy
    : public SingleDiscretizerPy<RegressionDiscretizer, float, CategoricalRegressionDiscretizer>
{
  public:
    static constexpr const char* defaultCriterion = "squared_error";

    explicit CategoricalRegressionDiscretizerPy(const std::string& criterion)
        : SingleDiscretizerPy(chooseCriterion(criterion, CriterionKind::Regression,
                                              "'squared_error' or 'absolute_error'"))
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
