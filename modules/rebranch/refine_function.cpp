// One refinement from Python arguments: checks and converts them with the interpreter lock held,
// builds the adapter of the tree's kind, and runs the sweeps with the lock released. See
// refine_function.hpp.
#include "core/discretize/class_labels.hpp"
#include "modules/common/array_conversion.hpp"
#include "modules/common/interpreter_exit.hpp"
#include "modules/common/pending_signals.hpp"
#include "modules/common/sample_arguments.hpp"
#include "modules/orvextrees/orvex_tree_py.hpp"
#include "modules/rebranch/refine_function.hpp"
#include "refine/rebranch_adapter.hpp"

#include <cmath>
#include <exception>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

using discretize::checkClassLabels;
using orvex::ClassificationOrvexTreeModel;
using orvex::OrvexNode;
using orvex::OrvexTreeModel;
using orvex::RegressionOrvexTreeModel;

namespace rebranch_call
{
namespace
{

using orvex::bindings::ClassificationOrvexTreePy;
using orvex::bindings::RegressionOrvexTreePy;

/// The fixed messages: "<name> must be <form>; got ndim=<n>" and "<lengthRule>". NumPy words
/// its own conversion errors here.
arguments::ArrayMessages rebranchMessages(const std::string& name, const std::string& form,
                                          const std::string& lengthRule)
{
    return {"",
            [name, form](py::ssize_t ndim) {
                return name + " must be " + form + "; got ndim=" + std::to_string(ndim);
            },
            [lengthRule](size_t, size_t) { return lengthRule; }};
}

const arguments::ArrayMessages kXMessages =
    rebranchMessages("X", "2-D (n_samples, n_features)", "");
const arguments::ArrayMessages kLabelMessages =
    rebranchMessages("y", "1-D", "y.shape[0] must equal X.shape[0] (number of samples)");
const arguments::ArrayMessages kWeightMessages =
    rebranchMessages("sample_weight", "1-D", "sample_weight length must equal X.shape[0]");

std::string numberText(double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

/// None gives ones; anything else becomes a 1-D float32 array of n_samples weights, copied. A NaN,
/// infinite or negative weight is refused: the sweeps would compare NaN rewards or reward
/// misclassification.
arma::Row<float> sampleWeightsArg(const py::object& sample_weight, arma::uword nSamples)
{
    if (sample_weight.is_none())
        return arma::Row<float>(nSamples, arma::fill::ones);
    arrayconv::CArray<float> weights = arrayconv::toCArray<float>(sample_weight);
    arguments::requireDimensions(weights, 1, kWeightMessages);
    weights.mutable_data(); // a read-only array is refused like X
    arguments::requireLength(static_cast<size_t>(weights.shape(0)), nSamples, kWeightMessages);
    arma::Row<float> row = arrayconv::rowCopy(weights);
    for (arma::uword i = 0; i < row.n_elem; ++i)
        if (!std::isfinite(row(i)) || row(i) < 0)
            throw std::invalid_argument("Rebranch: sample_weight[" + std::to_string(i) + "] = " +
                                        numberText(row(i)) + " is not a finite number >= 0");
    return row;
}

/// The cast to unsigned integers wraps a negative label to a huge one and leaves NaN undefined,
/// so the labels are checked as given: each must truncate to a class number >= 0.
void requireClassNumbers(const py::array& y)
{
    const auto given = arrayconv::toCArray<double>(y);
    const double* values = given.data();
    for (py::ssize_t i = 0; i < given.size(); ++i)
        if (std::isnan(values[i]) || std::trunc(values[i]) < 0)
            throw std::invalid_argument("Rebranch: label " + numberText(values[i]) +
                                        " of sample " + std::to_string(i) +
                                        " is not a class number 0 .. numClasses - 1");
}

const char* const kNotFitted = "Rebranch: model is not fitted";

/// The tree's model; a tree object without one counts as unfitted.
template <typename TreePy>
auto* modelOf(TreePy& tree)
{
    if (!tree.model)
        throw std::logic_error(kNotFitted);
    return tree.model.get();
}

void requireFitted(const OrvexTreeModel& model)
{
    if (!model.fitted)
        throw std::logic_error(kNotFitted);
}

/// Refuses an X of another width than the tree's, before any change: refinement would route on
/// columns that prediction then refuses. A fitted tree knows its width; a hand-built one needs a
/// column for every feature it routes on.
void requireTreeWidth(const orvex::OrvexTreeSettings& settings,
                      const OrvexTreeModel& model, arma::uword width)
{
    const std::string given = "Rebranch: X has " + std::to_string(width) + " features but ";
    if (settings.numFeatures != 0)
    {
        if (width != settings.numFeatures)
            throw std::invalid_argument(given + "the tree was fitted on " +
                                        std::to_string(settings.numFeatures));
        return;
    }
    for (const OrvexNode& node : model.nodes)
        for (const std::uint64_t feature : node.routingFeatures)
            if (!node.isLeaf && feature >= width)
                throw std::invalid_argument(given + "the tree routes on feature " +
                                            std::to_string(feature) + ", so it needs at least " +
                                            std::to_string(feature + 1));
}

/// The sweeps touch no Python object, so other threads may run meanwhile; the tree refuses every
/// other use until they end. Ctrl-C ends them between two node refits or candidate trainings.
/// The lock is taken back by a plain call rather than in a destructor, and not at all once the
/// interpreter exits (interpreter_exit.hpp): Python would end a daemon thread that asks for it
/// then by unwinding its stack, and an unwind out of a destructor aborts the process.
void runSweeps(object_guard::GuardedObject& tree, rebranch::RebranchAdapter& adapter,
               std::uint64_t n_runs, double lambda_)
{
    const object_guard::BusyScope busy(tree, "Rebranch");
    const pending_signals::EndOnSignal endOnSignal;
    std::exception_ptr failure;
    PyThreadState* const released = PyEval_SaveThread();
    try
    {
        adapter.refine(n_runs, lambda_);
    }
    catch (...)
    {
        failure = std::current_exception();
    }
    interpreter_exit::restoreOrWait(released);
    if (failure)
        std::rethrow_exception(failure);
}

/// y converted to T, refused unless 1-D.
template <typename T>
arrayconv::CArray<T> labelsArg(const py::array& y)
{
    arrayconv::CArray<T> converted = arrayconv::toCArray<T>(y);
    arguments::requireDimensions(converted, 1, kLabelMessages);
    return converted;
}

/// The adapter of the tree's kind on these rows, once the tree is known to be fitted and as wide
/// as X.
template <typename Adapter, typename TreePy, typename Targets>
std::unique_ptr<Adapter> fittedAdapter(TreePy& tree, const arma::Mat<float>& features,
                                       const Targets& targets, const arma::Row<float>& weights,
                                       std::uint64_t n_threads)
{
    auto* model = modelOf(tree);
    auto adapter = std::make_unique<Adapter>(model, &features, &targets, &weights, n_threads);
    requireFitted(*model);
    requireTreeWidth(tree.settings, *model, features.n_rows);
    return adapter;
}

void refineClassification(ClassificationOrvexTreePy& tree, const arma::Mat<float>& features,
                          const py::array& y, const arma::Row<float>& weights,
                          std::uint64_t n_runs, double lambda_, std::uint64_t n_threads)
{
    const arma::Row<arma::uword> labels = arrayconv::rowCopy(labelsArg<arma::uword>(y));
    arguments::requireLength(labels.n_elem, features.n_cols, kLabelMessages);
    const auto adapter = fittedAdapter<rebranch::ClassificationRebranchAdapter>(
        tree, features, labels, weights, n_threads);
    // Class totals are indexed by label: reject labels the tree has no class for, before any edit.
    requireClassNumbers(y);
    checkClassLabels(labels, modelOf(tree)->numClasses, "Rebranch");
    runSweeps(tree, *adapter, n_runs, lambda_);
}

void refineRegression(RegressionOrvexTreePy& tree, const arma::Mat<float>& features,
                      const py::array& y, const arma::Row<float>& weights, std::uint64_t n_runs,
                      double lambda_, std::uint64_t n_threads)
{
    // The targets are read in place, so their array lives until the sweeps end.
    auto converted = labelsArg<float>(y);
    const arma::Row<float> targets = arrayconv::rowView(converted);
    arguments::requireLength(targets.n_elem, features.n_cols, kLabelMessages);
    const auto adapter = fittedAdapter<rebranch::RegressionRebranchAdapter>(
        tree, features, targets, weights, n_threads);
    runSweeps(tree, *adapter, n_runs, lambda_);
}

} // namespace

void refineTree(const py::object& tree, const py::array& X, const py::array& y,
                const py::object& sample_weight, std::uint64_t n_runs, double lambda_,
                std::uint64_t n_threads)
{
    auto converted = arrayconv::toCArray<float>(X);
    arguments::requireDimensions(converted, 2, kXMessages);
    converted.mutable_data(); // a read-only array is refused (std::domain_error)
    const arma::Mat<float> features = arrayconv::featureMatrixView(converted);
    const arma::Row<float> weights = sampleWeightsArg(sample_weight, features.n_cols);

    if (py::isinstance<ClassificationOrvexTreePy>(tree))
        refineClassification(tree.cast<ClassificationOrvexTreePy&>(), features, y, weights,
                             n_runs, lambda_, n_threads);
    else if (py::isinstance<RegressionOrvexTreePy>(tree))
        refineRegression(tree.cast<RegressionOrvexTreePy&>(), features, y, weights, n_runs,
                         lambda_, n_threads);
    else
        throw std::runtime_error("Rebranch: tree type is not supported; expected a "
                                 "ClassificationOrvexTree or RegressionOrvexTree from OrvexTrees");
}

} // namespace rebranch_call
