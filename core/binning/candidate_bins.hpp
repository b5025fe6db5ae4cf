// Every bin a merge can form, [start, end) over the fine bins, with its statistics, its term of
// the objective, its event rate (or mean; none for several classes) and whether it meets the
// constraints on a single bin.
// Built once per search in O(n^2); the search (merge_search.hpp) only reads it.
#pragma once

#include "core/binning/merge_problem.hpp"

#include <cstddef>
#include <vector>

namespace binning
{

struct CandidateBin
{
    /// Binary: non-event weight. Continuous and multiclass: weight.
    double first = 0.0;
    /// Binary: event weight. Continuous: weighted target sum.
    double second = 0.0;
    /// Continuous: weighted sum of squares; unused for a binary target.
    double third = 0.0;
    double score = 0.0;
    /// Event rate (binary) or mean (continuous).
    double rate = 0.0;
    bool admissible = false;
};

class CandidateBins
{
  public:
    explicit CandidateBins(const MergeProblem& problem);

    size_t fineCount() const { return fineCount_; }
    TargetKind kind() const { return kind_; }
    /// The bin of fine bins start .. end-1, 0 <= start < end <= fineCount().
    const CandidateBin& bin(size_t start, size_t end) const;
    /// Index of [start, end) among all pairs, dense in 0 .. pairCount()-1.
    static size_t pairIndex(size_t start, size_t end) { return end * (end - 1) / 2 + start; }
    size_t pairCount() const { return bins_.size(); }

  private:
    /// The bin with the given sums, with its rate, score and admissibility filled in; for
    /// several classes, classSums holds the bin's weight of every class.
    CandidateBin scored(CandidateBin bin, const std::vector<double>& classSums,
                        const MergeConstraints& limits) const;
    /// The divergence term of a bin with the given non-event and event weights, a lacking
    /// class smoothed.
    double classPairTerm(double nonEvent, double event, double nonEventTotal,
                         double eventTotal) const;
    /// The sum over classes of the divergence of one class against the rest.
    double oneVsRestScore(const std::vector<double>& classSums, double weight) const;
    bool meetsBinConstraints(const CandidateBin& bin, const MergeConstraints& limits) const;

    size_t fineCount_;
    TargetKind kind_;
    Divergence divergence_;
    double smoothing_;
    double totalWeight_ = 0.0;
    double totalFirst_ = 0.0;
    double totalSecond_ = 0.0;
    std::vector<double> classTotals_;
    std::vector<CandidateBin> bins_;
};

} // namespace binning
