// Divergence terms; see divergence.hpp.
#include "core/binning/divergence.hpp"

#include <cmath>
#include <stdexcept>

namespace binning
{

namespace
{

/// share * ln(share / middle), 0 for an empty share (its limit).
double relativeEntropyPart(double share, double middle)
{
    // A positive share makes middle, the mean of both shares, at least half of it, so the ratio
    // stays at most 2 and the divisor is never zero.
    return share > 0.0 ? share * std::log(share / middle) : 0.0;
}

} // namespace

double divergenceTerm(Divergence divergence, double p, double q, double smoothedP,
                      double smoothedQ)
{
    switch (divergence)
    {
    case Divergence::InformationValue:
        // Only the logarithm takes smoothed shares; with nothing smoothed, p = 0.2 and q = 0.4
        // give -0.2 * ln(0.5), about 0.139.
        return (p - q) * std::log(smoothedP / smoothedQ);
    case Divergence::JensenShannon:
    {
        const double middle = 0.5 * (p + q);
        return 0.5 * (relativeEntropyPart(p, middle) + relativeEntropyPart(q, middle));
    }
    case Divergence::Hellinger:
    {
        const double gap = std::sqrt(p) - std::sqrt(q);
        return 0.5 * gap * gap;
    }
    case Divergence::Triangular:
        // Needs p + q > 0, which one non-empty class ensures.
        return (p - q) * (p - q) / (p + q);
    }
    throw std::runtime_error("divergenceTerm: unknown divergence");
}

} // namespace binning
