// Constraints between neighbouring bins; see neighbour_rules.hpp.
#include "core/binning/neighbour_rules.hpp"

#include <algorithm>
#include <cmath>

namespace binning
{

size_t phaseCount(Trend trend) { return trend == Trend::Peak || trend == Trend::Valley ? 2 : 1; }

Phase firstPhase(Trend trend) { return trend == Trend::Valley ? Phase::Falling : Phase::Rising; }

bool isCurvature(Trend trend) { return trend == Trend::Concave || trend == Trend::Convex; }

std::optional<Phase> stepPhase(Trend trend, Phase phase, double last, double next)
{
    const bool rises = next > last;
    const bool falls = next < last;
    switch (trend)
    {
    case Trend::Ascending:
        return rises ? std::optional<Phase>(phase) : std::nullopt;
    case Trend::Descending:
        return falls ? std::optional<Phase>(phase) : std::nullopt;
    case Trend::Peak:
    case Trend::Valley:
    {
        // Before the turn both directions are open (a step the other way is the turn); after
        // it only the second direction is.
        const Phase before = firstPhase(trend);
        const Phase after = before == Phase::Rising ? Phase::Falling : Phase::Rising;
        const bool goesOn = before == Phase::Rising ? rises : falls;
        const bool turns = before == Phase::Rising ? falls : rises;
        if (phase == before && goesOn)
            return before;
        if (turns)
            return after;
        return std::nullopt;
    }
    default:
        return phase;
    }
}

bool curvatureAllowed(Trend trend, double before, double middle, double next)
{
    if (trend == Trend::Concave)
        return next - middle <= middle - before;
    if (trend == Trend::Convex)
        return next - middle >= middle - before;
    return true;
}

double chiSquarePValue(const CandidateBin& left, const CandidateBin& right)
{
    const double leftTotal = left.first + left.second;
    const double rightTotal = right.first + right.second;
    const double nonEvents = left.first + right.first;
    const double events = left.second + right.second;
    const double total = leftTotal + rightTotal;
    const double cross = left.first * right.second - left.second * right.first;
    const double margins = leftTotal * rightTotal * nonEvents * events;
    // Two pure bins of the same class do not differ at all.
    if (!(margins > 0.0))
        return 1.0;
    const double statistic = total * cross * cross / margins;
    // The chi-square survival function of one degree of freedom.
    return std::erfc(std::sqrt(0.5 * statistic));
}

double meanZTestPValue(const CandidateBin& left, const CandidateBin& right)
{
    // first = weight, second = weighted sum, third = weighted sum of squares; rate = mean.
    const auto meanVariance = [](const CandidateBin& bin) {
        const double variance = std::max(0.0, bin.third / bin.first - bin.rate * bin.rate);
        return variance / bin.first;
    };
    const double spread = meanVariance(left) + meanVariance(right);
    const double gap = std::fabs(right.rate - left.rate);
    if (!(spread > 0.0))
        return gap > 0.0 ? 0.0 : 1.0;
    // The normal's two-sided tail beyond |z|.
    return std::erfc(gap / std::sqrt(2.0 * spread));
}

bool neighboursDiffer(const CandidateBin& left, const CandidateBin& right,
                      const MergeConstraints& limits, TargetKind kind)
{
    if (std::fabs(right.rate - left.rate) < limits.minRateDiff)
        return false;
    if (!limits.maxPValue)
        return true;
    const double pValue = kind == TargetKind::Binary ? chiSquarePValue(left, right)
                                                     : meanZTestPValue(left, right);
    return pValue <= *limits.maxPValue;
}

} // namespace binning
