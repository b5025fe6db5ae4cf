// Entry point of the OrvexTrees extension module: registers the two tree classes and their
// methods, one concept at a time.
#include "modules/orvextrees/bindings.hpp"
#include "modules/common/interpreter_exit.hpp"
#include "modules/common/own_exceptions.hpp"

PYBIND11_MODULE(OrvexTrees, m)
{
    own_exceptions::translateInThisModule();
    using namespace orvex::bindings;
    m.doc() = "Multi-way decision trees whose inner nodes route samples through trained "
              "discretizers.";
    ClassificationClass classification(
        m, "ClassificationOrvexTree",
        "Multi-way classification tree: every inner node bins one feature with a Gini or "
        "entropy discretizer and sends each bin to a child.");
    RegressionClass regression(
        m, "RegressionOrvexTree",
        "Multi-way regression tree: every inner node bins one feature with a squared-error or "
        "absolute-error discretizer and sends each bin to a child.");
    // refine releases the interpreter lock as Rebranch does, with this module's own exit mark.
    interpreter_exit::watch();
    bindFitting(classification, regression);
    bindRefinement(classification, regression);
    bindPrediction(classification, regression);
    bindExport(classification, regression);
    bindHandBuilding(classification, regression);
    bindState(classification, regression);
    bindSearch(m);
    bindCategoricalCodes(m);
    bindOptimalMerge(m);
}
