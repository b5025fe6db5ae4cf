// The weighted median of a list of weighted values in ascending order, with the mean absolute
// deviation from it. Shared by the categorical absolute-error criterion and the leaf refit; body
// (a radix order wherever it equals the comparison sort's) in weighted_median.cpp.
#pragma once

#include <vector>

/// Midpoint rule: when the weight below a value equals half the total within this tolerance, the
/// median is the midpoint of that value and the one before it. It absorbs the rounding of the
/// cumulative sums so that an exact even split is recognised.
constexpr double kMedianMidpointTolerance = 1e-12;

/// Result of weightedMedian.
struct WeightedMedian
{
    double median = 0.0;
    double meanAbsDeviation = 0.0; ///< weighted sum of |v - median| divided by totalWeight
    double totalWeight = 0.0;
};

/// Weighted median of values: the smallest value whose cumulative weight (its own included)
/// exceeds half the total, or the midpoint rule above. All zeros for no values or lengths that
/// differ; zeros with the weight summed so far when a weight is negative; zeros with the total
/// when the total is not positive.
WeightedMedian weightedMedian(const std::vector<float>& values, const std::vector<float>& weights);
