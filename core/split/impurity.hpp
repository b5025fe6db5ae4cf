// Impurity of a statistics vector, as pure functions shared by the univariate and categorical
// splitters. Each is evaluated in a fixed order, because its rounding decides ties between cuts.
#pragma once

#include "core/common/criterion.hpp"

#include <cmath>
#include <vector>

namespace split
{

/// Gini impurity 1 - sum (v/total)^2 of a class-weight vector; 0 for a non-positive total.
inline double giniImpurity(const std::vector<double>& classWeights, double total)
{
    if (total <= 0)
        return 0.0;
    double sumOfSquares = 0.0;
    for (double v : classWeights)
    {
        const double p = v / total;
        sumOfSquares += p * p;
    }
    return 1.0 - sumOfSquares;
}

/// Entropy (base 2) of a class-weight vector; entries <= 0 are skipped; 0 for a non-positive total.
inline double entropyImpurity(const std::vector<double>& classWeights, double total)
{
    if (total <= 0)
        return 0.0;
    double entropy = 0.0;
    for (double v : classWeights)
    {
        if (v <= 0)
            continue;
        const double p = v / total;
        entropy -= p * std::log2(p);
    }
    return entropy;
}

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

/// The impurity of a class-weight vector under a classification criterion: entropy for
/// Entropy, Gini for Gini.
inline double classImpurity(criteria::Criterion criterion, const std::vector<double>& classWeights,
                            double total)
{
    return criterion == criteria::Criterion::Entropy ? entropyImpurity(classWeights, total)
                                                     : giniImpurity(classWeights, total);
}

} // namespace split
