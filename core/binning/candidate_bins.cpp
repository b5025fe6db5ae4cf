// The table of candidate bins; see candidate_bins.hpp.
#include "core/binning/candidate_bins.hpp"

#include "core/binning/divergence.hpp"

#include <algorithm>
#include <stdexcept>

namespace binning
{

CandidateBins::CandidateBins(const MergeProblem& problem)
    : fineCount_(problem.bins.size()), kind_(problem.bins.kind), divergence_(problem.divergence),
      smoothing_(problem.smoothingWeight)
{
    const FineBins& fine = problem.bins;
    const bool multiclass = kind_ == TargetKind::Multiclass;
    classTotals_.assign(fine.classes.size(), 0.0);
    for (size_t i = 0; i < fineCount_; ++i)
    {
        totalFirst_ += fine.first.at(i);
        if (!multiclass)
            totalSecond_ += fine.second.at(i);
        for (size_t c = 0; c < fine.classes.size(); ++c)
            classTotals_.at(c) += fine.classes.at(c).at(i);
    }
    totalWeight_ = kind_ == TargetKind::Binary ? totalFirst_ + totalSecond_ : totalFirst_;
    bins_.resize(fineCount_ * (fineCount_ + 1) / 2);
    // Each bin's sums run left to right over its own fine bins (no differences of prefix sums),
    // so a bin's statistics do not depend on where it lies.
    for (size_t start = 0; start < fineCount_; ++start)
    {
        CandidateBin running;
        std::vector<double> classSums(fine.classes.size(), 0.0);
        for (size_t end = start + 1; end <= fineCount_; ++end)
        {
            running.first += fine.first.at(end - 1);
            if (!multiclass)
                running.second += fine.second.at(end - 1);
            if (kind_ == TargetKind::Continuous)
                running.third += fine.third.at(end - 1);
            for (size_t c = 0; c < classSums.size(); ++c)
                classSums.at(c) += fine.classes.at(c).at(end - 1);
            bins_.at(pairIndex(start, end)) = scored(running, classSums, problem.constraints);
        }
    }
}

CandidateBin CandidateBins::scored(CandidateBin bin, const std::vector<double>& classSums,
                                   const MergeConstraints& limits) const
{
    if (kind_ == TargetKind::Multiclass)
    {
        bin.admissible = bin.first > 0.0 && meetsBinConstraints(bin, limits);
        if (bin.admissible)
            bin.score = oneVsRestScore(classSums, bin.first);
        return bin;
    }
    const bool binary = kind_ == TargetKind::Binary;
    // A bin needs a positive weight (its rate or mean exists); a binary bin may lack a class,
    // whose weight the smoothing stands in for.
    const double weight = binary ? bin.first + bin.second : bin.first;
    bin.admissible = weight > 0.0 && meetsBinConstraints(bin, limits);
    if (!bin.admissible)
        return bin;
    if (binary)
    {
        bin.rate = bin.second / weight;
        bin.score = classPairTerm(bin.first, bin.second, totalFirst_, totalSecond_);
    }
    else
    {
        bin.rate = bin.second / bin.first;
        bin.score = continuousTerm(bin.first, bin.second);
    }
    return bin;
}

double CandidateBins::classPairTerm(double nonEvent, double event, double nonEventTotal,
                                    double eventTotal) const
{
    // As the binner's weight of evidence: a lacking class, and a class total below the
    // smoothing weight, count as the smoothing weight.
    const auto smoothed = [this](double weight) { return weight > 0.0 ? weight : smoothing_; };
    const double nonEventScale = std::max(nonEventTotal, smoothing_);
    const double eventScale = std::max(eventTotal, smoothing_);
    return divergenceTerm(divergence_, nonEvent / nonEventScale, event / eventScale,
                          smoothed(nonEvent) / nonEventScale, smoothed(event) / eventScale);
}

double CandidateBins::oneVsRestScore(const std::vector<double>& classSums, double weight) const
{
    // Class c against the rest: the rest's share p of all the rest, class c's share q of all
    // of class c, as a binary bin's non-events and events.
    double score = 0.0;
    for (size_t c = 0; c < classSums.size(); ++c)
    {
        const double own = classSums.at(c);
        score += classPairTerm(weight - own, own, totalWeight_ - classTotals_.at(c),
                               classTotals_.at(c));
    }
    return score;
}

bool CandidateBins::meetsBinConstraints(const CandidateBin& bin,
                                        const MergeConstraints& limits) const
{
    const double weight = kind_ == TargetKind::Binary ? bin.first + bin.second : bin.first;
    const double share = weight / totalWeight_;
    if (share < limits.minBinSize || share > limits.maxBinSize)
        return false;
    if (kind_ != TargetKind::Binary)
        return true;
    return bin.second >= limits.minEvents && bin.first >= limits.minNonEvents;
}

const CandidateBin& CandidateBins::bin(size_t start, size_t end) const
{
    if (start >= end || end > fineCount_)
        throw std::out_of_range("CandidateBins::bin: [" + std::to_string(start) + ", " +
                                std::to_string(end) + ") is not a bin of " +
                                std::to_string(fineCount_) + " fine bins");
    return bins_.at(pairIndex(start, end));
}

} // namespace binning
