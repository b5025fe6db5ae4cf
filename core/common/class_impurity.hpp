// The impurities of a class-weight vector, as pure functions that the criterion table
// (criterion.hpp) names. Each is evaluated in a fixed order, because its rounding decides ties
// between cuts.
#pragma once

#include <cmath>
#include <vector>

namespace criteria
{

/// Gini's term of a class of share p: its square, which 1 - sum turns into the impurity.
inline double giniShareTerm(double p) { return p * p; }
inline double giniOfShareTerms(double sumOfSquares) { return 1.0 - sumOfSquares; }

/// Entropy's term of a class of share p > 0: p log2 p, whose negated sum is the impurity.
/// Negated as 0 - sum, so a pure node's entropy is +0 as subtracting each term gives it.
inline double entropyShareTerm(double p) { return p * std::log2(p); }
inline double entropyOfShareTerms(double sumOfTerms) { return 0.0 - sumOfTerms; }

/// Gini impurity 1 - sum (v/total)^2 of a class-weight vector; 0 for a non-positive total.
inline double giniImpurity(const std::vector<double>& classWeights, double total)
{
    if (total <= 0)
        return 0.0;
    double sumOfSquares = 0.0;
    for (double v : classWeights)
        sumOfSquares += giniShareTerm(v / total);
    return giniOfShareTerms(sumOfSquares);
}

/// Entropy (base 2) of a class-weight vector; entries <= 0 are skipped; 0 for a non-positive total.
inline double entropyImpurity(const std::vector<double>& classWeights, double total)
{
    if (total <= 0)
        return 0.0;
    double sumOfTerms = 0.0;
    for (double v : classWeights)
        if (v > 0)
            sumOfTerms += entropyShareTerm(v / total);
    return entropyOfShareTerms(sumOfTerms);
}

} // namespace criteria
