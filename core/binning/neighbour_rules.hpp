// The constraints between neighbouring merged bins: the trend of the event rate (or mean), with
// the phase a peak or valley is in, the least rate difference and the largest p-value of the test
// between neighbours (chi-square for a binary target, a z-test of means for a continuous one).
// The search (merge_search.hpp) asks these for every pair (and, for a curvature, triple) it joins.
#pragma once

#include "core/binning/candidate_bins.hpp"
#include "core/binning/merge_problem.hpp"

#include <cstdint>
#include <optional>

namespace binning
{

/// Where a peak or valley is: before its turn (Rising for a peak, Falling for a valley) or after.
enum class Phase : std::uint8_t
{
    Rising = 0,
    Falling = 1
};

/// 2 for Peak and Valley, which must remember whether they have turned; 1 for the others.
size_t phaseCount(Trend trend);
/// The phase of the first bin: a peak starts rising, a valley falling.
Phase firstPhase(Trend trend);
/// Whether the trend looks at three bins at once (Concave, Convex).
bool isCurvature(Trend trend);

/// The phase after a bin of rate `next` follows one of rate `last`, or nothing when the trend
/// forbids that step. Rates strictly rise (Ascending), strictly fall (Descending), strictly rise
/// then strictly fall (Peak; either part may be empty), or the mirror (Valley).
std::optional<Phase> stepPhase(Trend trend, Phase phase, double last, double next);

/// Concave: the step from `middle` to `next` is at most the step from `before` to `middle`;
/// Convex: at least. Every other trend allows any three rates.
bool curvatureAllowed(Trend trend, double before, double middle, double next);

/// The p-value of Pearson's chi-square test (one degree of freedom, no continuity correction) of
/// the 2x2 table of non-event and event weights of two neighbouring binary bins.
double chiSquarePValue(const CandidateBin& left, const CandidateBin& right);

/// The p-value of the two-sided z-test of the means of two neighbouring continuous bins, each
/// mean's variance the bin's weighted variance over its weight (the normal approximation of
/// Welch's t-test). Bins without spread differ (p = 0) when their means do, else p = 1.
double meanZTestPValue(const CandidateBin& left, const CandidateBin& right);

/// Whether two neighbouring bins differ enough: in rate by at least minRateDiff and, when
/// maxPValue is set, with the p-value of their test (chiSquarePValue for a binary target,
/// meanZTestPValue for a continuous one) at most maxPValue.
bool neighboursDiffer(const CandidateBin& left, const CandidateBin& right,
                      const MergeConstraints& limits, TargetKind kind);

} // namespace binning
