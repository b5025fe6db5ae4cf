// Checks, automatic trends and the report of unmet constraints; see optimal_merge.hpp.
#include "core/binning/optimal_merge.hpp"

#include "core/binning/candidate_bins.hpp"
#include "core/binning/merge_names.hpp"
#include "core/binning/merge_search.hpp"

#include <cmath>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

namespace binning
{
namespace
{

// Validates a fine-bin merge problem, solves it under one or several trends and, when nothing
// fits, works out which constraint to name. Control enters through optimalMerge, which runs the
// checks first because solve repeats none of them. solve runs one search per candidate trend over
// a single set of candidate bins and keeps the best path. On failure, infeasibility calls solve
// again on relaxed copies of the problem, so an infeasible request costs up to one further solve
// per active constraint. No mutable state is shared between calls.
const std::string kOperation = "optimal_merge: ";

// The message argument is built before the call even when the condition holds, so its expressions
// must be valid on success too; that is why callers write value_or on an unset optional.
void require(bool condition, const std::string& message)
{
    if (!condition)
        throw std::invalid_argument(kOperation + message);
}

// Stream formatting keeps six significant digits, so 0.05 prints as 0.05 and 1e-9 as 1e-09, where
// std::to_string would give 0.050000 and 0.000000.
std::string describe(double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

void checkColumn(const std::vector<double>& values, size_t n, const char* name, bool nonNegative)
{
    // The length is settled before any entry is read, so a column that disagrees with the fine-bin
    // count is reported as such.
    require(values.size() == n, std::string(name) + " has " + std::to_string(values.size()) +
                                    " entries but there are " + std::to_string(n) + " fine bins");
    double total = 0.0;
    for (const double value : values)
    {
        // Finiteness comes before the sign test, so a NaN is reported as not finite rather than as
        // a negative weight.
        require(std::isfinite(value), std::string(name) + " holds " + describe(value) +
                                          "; every entry must be finite");
        require(!nonNegative || value >= 0.0,
                std::string(name) + " holds " + describe(value) + "; weights must be >= 0");
        total += value;
    }
    // Only weight columns need a positive total; single zero entries pass, as in 0, 3, 0. A signed
    // column, such as target sums, may add up to zero or less.
    require(!nonNegative || total > 0.0, std::string(name) + " must have a positive total");
}

void checkFineBins(const FineBins& bins)
{
    const size_t n = bins.size();
    require(n >= 1, "there must be at least one fine bin");
    require(n <= kMaxFineBins, "at most " + std::to_string(kMaxFineBins) +
                                   " fine bins are merged (got " + std::to_string(n) +
                                   "); pre-bin more coarsely");
    if (bins.kind == TargetKind::Binary)
    {
        // Each class needs a positive total of its own, so a binary target with only events or
        // only non-events is refused here.
        checkColumn(bins.first, n, "the non-event weight", true);
        checkColumn(bins.second, n, "the event weight", true);
        return;
    }
    if (bins.kind == TargetKind::Multiclass)
    {
        require(bins.classes.size() >= 3, "a multiclass target needs at least 3 classes (got " +
                                              std::to_string(bins.classes.size()) + ")");
        for (const std::vector<double>& weights : bins.classes)
            checkColumn(weights, n, "the weight of a class", true);
        checkColumn(bins.first, n, "the weight", true);
        return;
    }
    checkColumn(bins.first, n, "the weight", true);
    checkColumn(bins.second, n, "the target sum", false);
    checkColumn(bins.third, n, "the sum of squares", false);
}

void checkShare(double value, const char* name)
{
    // Written as a condition that must hold, so NaN, which fails both comparisons, is refused as
    // well.
    require(value >= 0.0 && value <= 1.0,
            std::string(name) + " must be a share of the total weight in [0, 1] (got " +
                describe(value) + ")");
}

void checkConstraints(const MergeConstraints& limits, TargetKind kind)
{
    // Together with the next check this also forces a set maxBins to be at least 1.
    require(limits.minBins >= 1, "min_n_bins must be at least 1");
    require(!limits.maxBins || *limits.maxBins >= limits.minBins,
            "max_n_bins must be at least min_n_bins (got " +
                std::to_string(limits.maxBins.value_or(0)) + " < " +
                std::to_string(limits.minBins) + ")");
    checkShare(limits.minBinSize, "min_bin_size");
    checkShare(limits.maxBinSize, "max_bin_size");
    require(limits.minBinSize <= limits.maxBinSize,
            "min_bin_size must be at most max_bin_size (got " + describe(limits.minBinSize) +
                " > " + describe(limits.maxBinSize) + ")");
    require(std::isfinite(limits.minRateDiff) && limits.minRateDiff >= 0.0,
            "min_event_rate_diff must be finite and >= 0");
    require(std::isfinite(limits.minEvents) && limits.minEvents >= 0.0 &&
                std::isfinite(limits.minNonEvents) && limits.minNonEvents >= 0.0,
            "min_bin_n_event and min_bin_n_nonevent must be finite and >= 0");
    // Zero is excluded but 1 is allowed; a limit of 1 is still an active constraint that
    // infeasibility can name.
    require(!limits.maxPValue || (*limits.maxPValue > 0.0 && *limits.maxPValue <= 1.0),
            "max_pvalue must lie in (0, 1]");
    if (kind != TargetKind::Binary)
        require(limits.minEvents == 0.0 && limits.minNonEvents == 0.0,
                "min_bin_n_event and min_bin_n_nonevent apply to a binary target only");
    // Several classes have no single rate whose trend or differences a merge could follow.
    if (kind == TargetKind::Multiclass)
        require(limits.trend == Trend::None && limits.minRateDiff == 0.0 && !limits.maxPValue,
                "monotonic_trend, min_event_rate_diff and max_pvalue need a binary or "
                "continuous target");
}

/// The trends an automatic trend chooses from, in the order that settles ties.
std::vector<Trend> trendChoices(Trend trend)
{
    if (trend == Trend::Auto)
        return {Trend::Ascending, Trend::Descending, Trend::Peak, Trend::Valley};
    if (trend == Trend::AutoAscDesc)
        return {Trend::Ascending, Trend::Descending};
    return {trend};
}

// Sums, over the merged bins, the sum of squares less the score. The squares add up to the same
// total for every merge, apart from rounding, so the largest total score is also the least error.
double withinError(const CandidateBins& candidates, const std::vector<size_t>& cuts)
{
    double error = 0.0;
    size_t start = 0;
    // Runs once more than there are cuts, because the last bin ends at the fine-bin count. Cuts 2
    // and 5 over 8 fine bins give [0, 2), [2, 5) and [5, 8).
    for (size_t i = 0; i <= cuts.size(); ++i)
    {
        const size_t end = i < cuts.size() ? cuts.at(i) : candidates.fineCount();
        const CandidateBin& bin = candidates.bin(start, end);
        error += bin.third - bin.score;
        start = end;
    }
    return error;
}

std::optional<MergeResult> solve(const MergeProblem& problem)
{
    // Built once and shared by all the trends tried, since only the trend passed to the search
    // changes.
    const CandidateBins candidates(problem);
    std::optional<MergeResult> best;
    for (const Trend trend : trendChoices(problem.constraints.trend))
    {
        const auto path = searchMerge(candidates, problem.constraints, trend);
        if (!path)
            continue;
        // Comparing cut counts is comparing bin counts, as a merge has one bin more than cuts. A
        // full tie keeps the earlier trend, so the order of trendChoices matters.
        const bool improves = !best || path->score > best->objective ||
                              (path->score == best->objective &&
                               path->cuts.size() < best->cuts.size());
        if (improves)
            best = MergeResult{path->cuts, path->score, trend};
    }
    // Replaced only after the loop, because the comparison above needs the score, where larger is
    // better, while this error is better when smaller.
    if (best && problem.bins.kind == TargetKind::Continuous)
        best->objective = withinError(candidates, best->cuts);
    return best;
}

/// An active constraint as the user named it, and how to lift it.
struct Relaxation
{
    std::string label;
    // Sets the constraint to its neutral value, one that checkConstraints would also accept, since
    // solve does not check the relaxed problem again.
    std::function<void(MergeConstraints&)> lift;
};

// The order of the calls below is the order in which infeasibility tries the constraints, so it
// decides which is named when lifting any of several would help.
std::vector<Relaxation> activeConstraints(const MergeConstraints& limits)
{
    std::vector<Relaxation> active;
    const auto add = [&active](bool isActive, std::string label,
                               std::function<void(MergeConstraints&)> lift) {
        if (isActive)
            active.push_back({std::move(label), std::move(lift)});
    };
    add(limits.minBins > 1, "min_n_bins=" + std::to_string(limits.minBins),
        [](MergeConstraints& c) { c.minBins = 1; });
    add(limits.maxBins.has_value(), "max_n_bins=" + std::to_string(limits.maxBins.value_or(0)),
        [](MergeConstraints& c) { c.maxBins.reset(); });
    add(limits.minBinSize > 0.0, "min_bin_size=" + describe(limits.minBinSize),
        [](MergeConstraints& c) { c.minBinSize = 0.0; });
    add(limits.maxBinSize < 1.0, "max_bin_size=" + describe(limits.maxBinSize),
        [](MergeConstraints& c) { c.maxBinSize = 1.0; });
    add(limits.minEvents > 0.0, "min_bin_n_event=" + describe(limits.minEvents),
        [](MergeConstraints& c) { c.minEvents = 0.0; });
    add(limits.minNonEvents > 0.0, "min_bin_n_nonevent=" + describe(limits.minNonEvents),
        [](MergeConstraints& c) { c.minNonEvents = 0.0; });
    add(limits.trend != Trend::None,
        std::string("monotonic_trend=") + trendName(limits.trend),
        [](MergeConstraints& c) { c.trend = Trend::None; });
    add(limits.minRateDiff > 0.0, "min_event_rate_diff=" + describe(limits.minRateDiff),
        [](MergeConstraints& c) { c.minRateDiff = 0.0; });
    add(limits.maxPValue.has_value(), "max_pvalue=" + describe(limits.maxPValue.value_or(0.0)),
        [](MergeConstraints& c) { c.maxPValue.reset(); });
    return active;
}

/// Why no merge exists: the first constraint whose removal alone lets one exist, else all.
std::string infeasibility(const MergeProblem& problem)
{
    const std::string start = kOperation + "no merge of the " +
                              std::to_string(problem.bins.size()) + " fine bins meets ";
    const std::vector<Relaxation> active = activeConstraints(problem.constraints);
    for (const Relaxation& relaxation : active)
    {
        // A fresh copy each round keeps the other constraints in force, so exactly one is lifted
        // at a time.
        MergeProblem relaxed = problem;
        relaxation.lift(relaxed.constraints);
        // Going through solve rather than a single search lets an automatic trend try all its
        // choices again.
        if (solve(relaxed))
            return start + relaxation.label + " together with the other constraints";
    }
    std::string labels;
    for (const Relaxation& relaxation : active)
        labels += (labels.empty() ? "" : ", ") + relaxation.label;
    return start + "the constraints " + labels + " together";
}

} // namespace

MergeResult optimalMerge(const MergeProblem& problem)
{
    checkFineBins(problem.bins);
    require(std::isfinite(problem.smoothingWeight) && problem.smoothingWeight > 0.0,
            "the smoothing weight must be finite and > 0 (got " +
                describe(problem.smoothingWeight) + ")");
    checkConstraints(problem.constraints, problem.bins.kind);
    // An empty result means that no trend tried had a merge; invalid input has already thrown
    // above.
    if (auto result = solve(problem))
        return *result;
    throw std::invalid_argument(infeasibility(problem));
}

} // namespace binning
