// Python class UnivariateRegressionDiscretizer: a squared-error or absolute-error univariate
// discretizer.
#include "core/discretize/univariate_regression_discretizer.hpp"
#include "modules/discretizers/bindings.hpp"
#include "modules/discretizers/discretizer_binding.hpp"

using criteria::CriterionKind;
using discretize::RegressionDiscretizer;
using discretize::UnivariateRegressionDiscretizer;
using split::AbsoluteErrorSplitter;
using split::SquaredErrorSplitter;

namespace
{

using namespace discretizers_binding;

// Puts a squared-error and an absolute-error discretizer behind one Python class and registers it,
// with float as the prediction type. The criterion's name, checked in the constructor, selects
// between them through VariantDiscretizerPy.
class UnivariateRegressionDiscretizerPy
    : public VariantDiscretizerPy<RegressionDiscretizer, float,
                                  UnivariateRegressionDiscretizer<SquaredErrorSplitter>,
                                  UnivariateRegressionDiscretizer<AbsoluteErrorSplitter>>
{
  public:
    // Has to be one of the names the constructor accepts.
    static constexpr const char* defaultCriterion = "squared_error";

    // A further criterion needs its splitter among the base's alternatives as well as its name in
    // this text.
    explicit UnivariateRegressionDiscretizerPy(const std::string& criterion)
        : VariantDiscretizerPy(chooseCriterion(criterion, CriterionKind::Regression,
                                               "'squared_error' or 'absolute_error'"))
    {
    }
};

} // namespace

void bindUnivariateRegressionDiscretizer(py::module_& m)
{
    bindDiscretizerClass<UnivariateRegressionDiscretizerPy>(m, "UnivariateRegressionDiscretizer");
}
