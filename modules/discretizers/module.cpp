// Entry point of the Discretizers extension module: registers its classes in their fixed order.
#include "modules/discretizers/bindings.hpp"

PYBIND11_MODULE(Discretizers, m)
{
    bindUnivariateClassificationDiscretizer(m);
    bindUnivariateRegressionDiscretizer(m);
    bindCategoricalClassificationDiscretizer(m);
    bindCategoricalRegressionDiscretizer(m);
}
