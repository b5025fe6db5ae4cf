// Per-bin terms of the divergences a binary merge maximises, and of the squared error a
// continuous merge minimises. The total of a merge is the sum of its bins' terms.
#pragma once

#include "core/binning/merge_problem.hpp"

namespace binning
{

/// The term of one bin whose shares of all non-events and all events are p and q (one of them
/// may be 0). The information value's logarithm takes the smoothed shares smoothedP and
/// smoothedQ instead (both positive: a lacking class counts as the smoothing weight), the
/// bin's weight of evidence; the other divergences are finite on a pure bin as they stand.
double divergenceTerm(Divergence divergence, double p, double q, double smoothedP,
                      double smoothedQ);

/// The term a continuous merge maximises for one bin of positive weight: sum^2 / weight.
/// The within-bin squared error is sumOfSquares - sum^2 / weight, so the merge with the
/// largest total of these terms has the least total within-bin error.
inline double continuousTerm(double weight, double sum) { return sum * sum / weight; }

} // namespace binning
