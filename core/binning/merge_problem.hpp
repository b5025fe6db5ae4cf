// The optimal merge of fine bins: the statistics of a column's fine bins, the constraints an
// analyst sets on the merged bins, and the chosen merge. The search is in merge_search.hpp, the
// entry point with its checks and its choice among trends in optimal_merge.hpp.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace binning
{

/// The most fine bins a merge takes: the table of every bin they can form has n(n+1)/2 entries
/// (some 100 MB here) and the search costs O(n^3); finer grids add nothing a user could see.
constexpr size_t kMaxFineBins = 2048;

/// What the target is: a binary event (non-event and event weight per fine bin), a continuous
/// value (weight, weighted sum and weighted sum of squares per fine bin) or one of several
/// classes (the weight of every class per fine bin).
enum class TargetKind
{
    Binary,
    Continuous,
    Multiclass
};

/// The divergence between the non-event and event distributions that a binary merge maximises.
enum class Divergence
{
    InformationValue,
    JensenShannon,
    Hellinger,
    Triangular
};

/// The shape the event rate (or mean) must take over the merged bins, left to right. Auto and
/// AutoAscDesc are resolved by optimal_merge.hpp into one of the others.
enum class Trend
{
    None,
    Ascending,
    Descending,
    Concave,
    Convex,
    Peak,
    Valley,
    Auto,
    AutoAscDesc
};

/// Fine bins in value order, at most kMaxFineBins. Binary: first = non-event weight, second =
/// event weight. Continuous: first = weight, second = weighted target sum, third = weighted sum
/// of squares. Multiclass: first = weight, and classes[c] the weight of class c, per fine bin.
struct FineBins
{
    TargetKind kind = TargetKind::Binary;
    std::vector<double> first;
    std::vector<double> second;
    std::vector<double> third;
    std::vector<std::vector<double>> classes;

    size_t size() const { return first.size(); }
};

/// Limits on the merged bins. Sizes are shares of the total weight of all fine bins (the
/// counts, when every sample weighs one); event counts are event and non-event weights.
struct MergeConstraints
{
    size_t minBins = 1;
    std::optional<size_t> maxBins;
    double minBinSize = 0.0;
    double maxBinSize = 1.0;
    double minEvents = 0.0;
    double minNonEvents = 0.0;
    Trend trend = Trend::None;
    /// Smallest absolute difference of event rate (or mean) between neighbouring bins.
    double minRateDiff = 0.0;
    /// Largest p-value of the chi-square test between neighbouring bins (binary target only).
    std::optional<double> maxPValue;
};

struct MergeProblem
{
    FineBins bins;
    Divergence divergence = Divergence::InformationValue;
    MergeConstraints constraints;
    /// The weight that stands in for a class a bin lacks (and for a class total below it) in
    /// the bin's weight of evidence, so that a pure bin has a finite WoE and IV and a column
    /// the classes split perfectly keeps its split. Positive, in the unit of the statistics.
    double smoothingWeight = 0.5;
};

/// The chosen merge. A cut c starts a new bin at fine bin c (1 <= c < n), so it lies on the
/// boundary between fine bins c-1 and c; cuts ascend.
struct MergeResult
{
    std::vector<size_t> cuts;
    /// Binary and multiclass: the divergence of the merged bins (for several classes, the sum
    /// of every class's divergence against the rest). Continuous: the within-bin squared error.
    double objective = 0.0;
    /// The trend the merge follows: the one asked for, or the one Auto or AutoAscDesc chose.
    Trend trend = Trend::None;
};

} // namespace binning
