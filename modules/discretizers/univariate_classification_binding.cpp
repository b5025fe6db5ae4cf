// Python class UnivariateClassificationDiscretizer: a Gini or entropy univariate discretizer.
#include "core/discretize/univariate_classification_discretizer.hpp"
#include "modules/discretizers/bindings.hpp"
#include "modules/discretizers/discretizer_binding.hpp"

using criteria::CriterionKind;
using discretize::ClassificationDiscretizer;
using discretize::UnivariateClassificationDiscretizer;
using split::EntropySplitter;
using split::GiniSplitter;

namespace
{

using namespace discretizers_binding;

// Puts a Gini and an entropy discretizer behind one Python class and registers it. The constructor
// turns the criterion's name into the choice handed to VariantDiscretizerPy, and the shared
// binding templates supply the rest.
class UnivariateClassificationDiscretizerPy
    : public VariantDiscretizerPy<ClassificationDiscretizer, std::uint64_t,
                                  UnivariateClassificationDiscretizer<GiniSplitter>,
                                  UnivariateClassificationDiscretizer<EntropySplitter>>
{
  public:
    static constexpr const char* defaultCriterion = "gini";

    // Must stay callable with the criterion's name alone, because discretizerFromDict builds the
    // wrapper that way before restoring its trained state.
    explicit UnivariateClassificationDiscretizerPy(const std::string& criterion)
        : VariantDiscretizerPy(chooseCriterion(criterion, CriterionKind::Classification,
                                               "'gini', 'entropy', or 'log_loss'"))
    {
    }
};

} // namespace

void bindUnivariateClassificationDiscretizer(py::module_& m)
{
    // Pickle finds a class by module and name, so renaming it here makes earlier pickles
    // unreadable.
    bindDiscretizerClass<UnivariateClassificationDiscretizerPy>(
        m, "UnivariateClassificationDiscretizer");
}
