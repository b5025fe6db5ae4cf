// optimal_merge: the exact merge of fine bins (core/binning/optimal_merge.hpp) as a module
// function from an array of fine-bin statistics and the constraints to the chosen cuts.
#include "core/binning/merge_names.hpp"
#include "core/binning/optimal_merge.hpp"
#include "modules/common/sample_arguments.hpp"
#include "modules/orvextrees/arguments.hpp"
#include "modules/orvextrees/bindings.hpp"

#include <stdexcept>
#include <string>

namespace orvex::bindings
{
namespace
{

const std::string kOperation = "optimal_merge";

/// statistics, shape (n_fine_bins, 2) for a binary target, (n_fine_bins, 3) for a continuous
/// one or (n_fine_bins, n_classes) for a multiclass one, as the columns of the fine bins.
binning::FineBins fineBinsArg(const py::object& statistics, binning::TargetKind kind)
{
    const bool multiclass = kind == binning::TargetKind::Multiclass;
    const py::ssize_t fixed = kind == binning::TargetKind::Binary ? 2 : 3;
    const std::string shape =
        multiclass ? "(n_fine_bins, n_classes)" : "(n_fine_bins, " + std::to_string(fixed) + ")";
    const arguments::ArrayMessages messages{
        kOperation + ": statistics cannot be converted to a float64 array",
        [shape](py::ssize_t ndim) {
            return kOperation + ": statistics must be 2-D with shape " + shape + " (got " +
                   std::to_string(ndim) + " dimensions)";
        },
        {}};
    const auto array = arguments::numericArray<double>(statistics, messages);
    arguments::requireDimensions(array, 2, messages);
    const py::ssize_t columns = multiclass ? array.shape(1) : fixed;
    if (array.shape(1) != columns)
        throw std::invalid_argument(kOperation + ": statistics must have shape " + shape +
                                    " for this target (got " + std::to_string(array.shape(1)) +
                                    " columns)");
    binning::FineBins bins;
    bins.kind = kind;
    if (multiclass)
    {
        bins.classes.assign(static_cast<size_t>(columns), {});
        for (py::ssize_t row = 0; row < array.shape(0); ++row)
        {
            double weight = 0.0;
            for (py::ssize_t column = 0; column < columns; ++column)
            {
                bins.classes.at(static_cast<size_t>(column)).push_back(array.at(row, column));
                weight += array.at(row, column);
            }
            bins.first.push_back(weight);
        }
        return bins;
    }
    std::vector<double>* targets[] = {&bins.first, &bins.second, &bins.third};
    for (py::ssize_t row = 0; row < array.shape(0); ++row)
        for (py::ssize_t column = 0; column < columns; ++column)
            targets[column]->push_back(array.at(row, column));
    return bins;
}

template <typename Value>
Value namedArg(const std::optional<Value>& value, const char* name, const std::string& given)
{
    if (!value)
        throw std::invalid_argument(kOperation + ": unknown " + name + " '" + given + "'");
    return *value;
}

binning::TargetKind targetArg(const std::string& target)
{
    if (target == "binary")
        return binning::TargetKind::Binary;
    if (target == "continuous")
        return binning::TargetKind::Continuous;
    if (target == "multiclass")
        return binning::TargetKind::Multiclass;
    throw std::invalid_argument(kOperation +
                                ": target must be 'binary', 'continuous' or 'multiclass' (got '" +
                                target + "')");
}

py::tuple optimalMerge(const py::object& statistics, const std::string& target,
                       const std::string& divergence, const py::object& min_n_bins,
                       const py::object& max_n_bins, double min_bin_size, double max_bin_size,
                       double min_bin_n_event, double min_bin_n_nonevent,
                       const std::string& monotonic_trend, double min_event_rate_diff,
                       const py::object& max_pvalue, double smoothing_weight)
{
    binning::MergeProblem problem;
    problem.bins = fineBinsArg(statistics, targetArg(target));
    problem.divergence =
        namedArg(binning::divergenceFromName(divergence), "divergence", divergence);
    binning::MergeConstraints& limits = problem.constraints;
    limits.minBins = countArg(min_n_bins, "min_n_bins", 1, false);
    if (const std::uint64_t maxBins = countArg(max_n_bins, "max_n_bins", 1, true))
        limits.maxBins = maxBins;
    limits.minBinSize = min_bin_size;
    limits.maxBinSize = max_bin_size;
    limits.minEvents = min_bin_n_event;
    limits.minNonEvents = min_bin_n_nonevent;
    limits.trend =
        namedArg(binning::trendFromName(monotonic_trend), "monotonic_trend", monotonic_trend);
    limits.minRateDiff = min_event_rate_diff;
    if (!max_pvalue.is_none())
        limits.maxPValue = max_pvalue.cast<double>();
    problem.smoothingWeight = smoothing_weight;
    binning::MergeResult result;
    {
        const py::gil_scoped_release released;
        result = binning::optimalMerge(problem);
    }
    return py::make_tuple(arrayconv::toNumpy<std::int64_t>(result.cuts), result.objective,
                          binning::trendName(result.trend));
}

const char* const kOptimalMergeDoc =
    "The merge of neighbouring fine bins into bins that maximises the divergence (target "
    "'binary': statistics columns are the non-event and event weights), minimises the "
    "within-bin squared error (target 'continuous': weight, weighted sum and weighted sum of "
    "squares of the target) or maximises the sum over classes of each class's divergence "
    "against the rest (target 'multiclass': the weight of every class, at least 3), exactly, "
    "over every contiguous merge that meets the constraints. divergence: 'iv', 'js', "
    "'hellinger' or 'triangular'. A bin has a positive weight; in a bin's weight of evidence "
    "a class it lacks counts as smoothing_weight (in the unit of statistics); min_bin_size and max_bin_size are shares of the total "
    "weight; min_bin_n_event and min_bin_n_nonevent are weights; monotonic_trend of the event "
    "rate or mean: 'none', 'ascending', 'descending', 'concave', 'convex', 'peak', 'valley', "
    "'auto' (the best of ascending, descending, peak, valley) or 'auto_asc_desc'; "
    "min_event_rate_diff between neighbouring rates or means; max_pvalue of the test of two "
    "neighbouring bins: Pearson's chi-square (binary), a two-sided z-test of the means with "
    "weights as counts (continuous). Ties go to fewer bins, then the smallest cuts. Returns "
    "(cuts, objective, trend): cut c starts a bin at fine bin c. Raises ValueError naming the "
    "constraint no merge meets.";

} // namespace

void bindOptimalMerge(py::module_& module)
{
    module.def("optimal_merge", &optimalMerge, py::arg("statistics"),
               py::arg("target") = "binary", py::kw_only(), py::arg("divergence") = "iv",
               py::arg("min_n_bins") = 1, py::arg("max_n_bins") = py::none(),
               py::arg("min_bin_size") = 0.0, py::arg("max_bin_size") = 1.0,
               py::arg("min_bin_n_event") = 0.0, py::arg("min_bin_n_nonevent") = 0.0,
               py::arg("monotonic_trend") = "none", py::arg("min_event_rate_diff") = 0.0,
               py::arg("max_pvalue") = py::none(), py::arg("smoothing_weight") = 0.5,
               kOptimalMergeDoc);
}

} // namespace orvex::bindings
