// Entry point of the Discretizers extension module: registers its classes in their fixed order.
#include "modules/discretizers/bindings.hpp"
#include "modules/common/own_exceptions.hpp"

PYBIND11_MODULE(Discretizers, m)
{
    own_exceptions::translateInThisModule();
    bindUnivariateClassificationDiscretizer(m);
    bindUnivariateRegressionDiscretizer(m);
    bindCategoricalClassificationDiscretizer(m);
    bindCategoricalRegressionDiscretizer(m);
}
