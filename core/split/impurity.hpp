// Impurity of a statistics vector, as pure functions shared by the univariate and categorical
// splitters. Each is evaluated in a fixed order, because its rounding decides ties between cuts.
#pragma once

#include "core/common/criterion.hpp"

#include <cmath>
#include <vector>

namespace split
{

// The class impurities live with the criteria that name them; the splitters call them by
// these names.
using criteria::entropyImpurity;
using criteria::giniImpurity;

/// Weighted variance of [sum w*y, sum w*y^2] over total weight W; 0 for W <= 0.
/// Not clamped: constant targets may leave a rounding residue of either sign.
inline double squaredErrorImpurity(const std::vector<double>& stats, double totalWeight)
{
    if (totalWeight <= 0)
        return 0.0;
    const double s1 = stats.at(0);
    const double s2 = stats.at(1);
    const double mean = s1 / totalWeight;
    return ((s2 - (mean + mean) * s1) + (mean * totalWeight) * mean) / totalWeight;
}

/// The impurity of a class-weight vector under a classification criterion, as its entry of the
/// criterion table computes it.
inline double classImpurity(criteria::Criterion criterion, const std::vector<double>& classWeights,
                            double total)
{
    return criteria::classImpurityOf(criterion).ofWeights(classWeights, total);
}

} // namespace split
