// categorical_chain_bins: the categorical discretizers' decision chain trained on one integer
// code per sample, for callers that would otherwise expand a column to a samples x levels
// indicator matrix. The chain is the one the discretizer grows on those indicator rows, bit for
// bit; memory grows with samples plus levels.
#include "core/discretize/categorical_discretizer.hpp"
#include "core/discretize/class_labels.hpp"
#include "modules/common/criterion_names.hpp"
#include "modules/common/pending_signals.hpp"
#include "modules/orvextrees/arguments.hpp"
#include "modules/orvextrees/bindings.hpp"

using criteria::Criterion;
using criteria::CriterionKind;
using discretize::CategoricalClassificationDiscretizer;
using discretize::CategoricalRegressionDiscretizer;
using discretize::checkClassLabels;

namespace orvex::bindings
{
namespace
{

// Prefix of the error messages raised here, also passed to the shared argument checks, so that an
// error names the Python function that was called. It is a plain char pointer, so a message must
// start from std::string(kOperation) before anything is added with +.
const char* const kOperation = "categorical_chain_bins";

/// The codes as a row: a 1-D array of whole numbers in [0, nLevels).
arma::Row<arma::uword> codesArg(const py::object& codes, size_t nLevels)
{
    // The signed element type keeps a negative code negative, both for the range check below and
    // in the number the message prints.
    const auto array = arrayconv::toCArray<std::int64_t>(codes);
    // Has to come before unchecked<1>(), whose accessor takes one index and tests no bounds.
    if (array.ndim() != 1)
        throw std::invalid_argument(std::string(kOperation) + ": codes must be 1-D (got " +
                                    std::to_string(array.ndim()) + " dimensions)");
    const auto in = array.unchecked<1>();
    arma::Row<arma::uword> out(static_cast<arma::uword>(in.shape(0)));
    for (py::ssize_t i = 0; i < in.shape(0); ++i)
    {
        // The sign is tested first because a negative code cast to unsigned wraps to a huge
        // number; after that test both sides compare as unsigned. With nLevels = 3 the codes 0, 1
        // and 2 pass, while 3 and -1 throw. An empty array skips the loop and gives an empty row.
        if (in(i) < 0 || static_cast<std::uint64_t>(in(i)) >= nLevels)
            throw std::invalid_argument(std::string(kOperation) + ": codes[" +
                                        std::to_string(i) + "] = " + std::to_string(in(i)) +
                                        " is not in [0, n_levels = " + std::to_string(nLevels) +
                                        ")");
        out(static_cast<arma::uword>(i)) = static_cast<arma::uword>(in(i));
    }
    return out;
}

/// (number of bins without the missing bin, bin of each level).
template <typename Discretizer>
py::tuple binsOf(const Discretizer& discretizer, size_t nLevels)
{
    // Levels stand in for the indicator features of the one-hot form, so asking for the bin of
    // each of nLevels features gives the bin of each level. The result array takes its length from
    // the returned vector, which keeps the copy loop within both.
    const std::vector<size_t> bins = discretizer.binOfEachFeature(nLevels);
    py::array_t<std::int64_t> levelBins(static_cast<py::ssize_t>(bins.size()));
    auto out = levelBins.mutable_unchecked<1>();
    for (size_t level = 0; level < bins.size(); ++level)
        out(static_cast<py::ssize_t>(level)) = static_cast<std::int64_t>(bins[level]);
    return py::make_tuple(discretizer.numLeaves, levelBins);
}

// Checks the arguments, trains one discretizer and returns its bins. n_classes is the switch: None
// trains the regression chain on y as targets, anything else the classification chain on y as
// labels. The codes are converted first because their length is the sample count that the weights
// and y must match.
py::tuple categoricalChainBins(const py::object& codes, const py::object& n_levels,
                               const py::object& y, const py::object& sample_weight,
                               const std::string& criterion, const py::object& n_classes,
                               const py::object& min_bin_size, double min_routing_gain,
                               const py::object& max_routing_depth, const py::object& max_n_bins)
{
    // Read before the codes, whose range check needs it. The minimum is 1 because with 0 levels no
    // code could be valid.
    const size_t nLevels = countArg(n_levels, "n_levels", 1, false);
    const arma::Row<arma::uword> levelCodes = codesArg(codes, nLevels);
    const size_t nSamples = levelCodes.n_elem;
    const arma::Row<float> weights = sampleWeightsArg(sample_weight, nSamples, kOperation);
    // The values fill the limits by position, so their order must stay: bin size, gain, depth,
    // number of bins. For the last two None becomes 0, meaning no limit, while an explicit 0 is
    // below the minimum of 1 and is refused. Braces evaluate from left to right, so the first bad
    // setting is the one reported.
    const discretize::GrowthLimits limits{countArg(min_bin_size, "min_bin_size", 0, false),
                                          min_routing_gain,
                                          countArg(max_routing_depth, "max_routing_depth", 1, true),
                                          countArg(max_n_bins, "max_n_bins", 1, true)};

    // A named local, so it lives until the function returns and spans training and bin lookup in
    // both branches. An unnamed temporary would be gone at the end of this statement.
    const pending_signals::EndOnSignal endOnSignal;
    // Tests for None and not for zero: n_classes=0 or 1 still takes this branch, where the minimum
    // of 2 refuses it.
    if (!n_classes.is_none())
    {
        const Criterion chosen = criterion_names::chooseCriterion(
            criterion, CriterionKind::Classification, "'gini', 'entropy', or 'log_loss'");
        const arma::Row<arma::uword> labels = labelsArg(y, nSamples, kOperation);
        const size_t numClasses = countArg(n_classes, "n_classes", 2, false);
        // labelsArg knows nothing of the class count, so the labels are held against numClasses in
        // this separate step, which must precede training.
        checkClassLabels(labels, numClasses, kOperation);
        CategoricalClassificationDiscretizer discretizer(chosen);
        discretizer.TrainOnCodes(levelCodes, nLevels, labels, numClasses, limits, weights);
        return binsOf(discretizer, nLevels);
    }
    // Reached only with n_classes None, since the branch above returns. The criterion is looked up
    // among the regression ones here.
    const Criterion chosen = criterion_names::chooseCriterion(
        criterion, CriterionKind::Regression, "'squared_error' or 'absolute_error'");
    const arma::Row<float> targets = targetsArg(y, nSamples, kOperation);
    CategoricalRegressionDiscretizer discretizer(chosen);
    discretizer.TrainOnCodes(levelCodes, nLevels, targets, limits, weights);
    return binsOf(discretizer, nLevels);
}

const char* const kChainDoc =
    "The bins of a categorical column given as integer codes (0 .. n_levels-1, one per sample): "
    "the decision chain that CategoricalClassificationDiscretizer (n_classes given, criterion "
    "'gini' or 'entropy', y class labels below n_classes) or CategoricalRegressionDiscretizer "
    "(n_classes None, 'squared_error' or 'absolute_error', y finite targets) grows on the "
    "one-hot rows of the "
    "codes, without building those rows. Its limits are the discretizer's, by the names of the "
    "trees' routings and of the binner: min_bin_size (minLeafSize), min_routing_gain "
    "(minGainSplit), max_routing_depth (maxDepth, the depth of the chain's binning tree) and "
    "max_n_bins (maxLeafNodes, the most regular bins), the last two None for no limit. Returns (n_bins, level_bins): the number of chain bins and, for each "
    "level, its bin; a sample's bin is level_bins[code].";

} // namespace

void bindCategoricalCodes(py::module_& module)
{
    // The py::arg entries match the C++ parameters by position, so both lists must change
    // together. Everything after sample_weight is keyword-only, and criterion has no default, so
    // callers must name it.
    module.def("categorical_chain_bins", &categoricalChainBins, py::arg("codes"),
               py::arg("n_levels"), py::arg("y"), py::arg("sample_weight") = py::none(),
               py::kw_only(), py::arg("criterion"), py::arg("n_classes") = py::none(),
               py::arg("min_bin_size") = 1, py::arg("min_routing_gain") = 1e-7,
               py::arg("max_routing_depth") = py::none(), py::arg("max_n_bins") = py::none(),
               kChainDoc);
}

} // namespace orvex::bindings
