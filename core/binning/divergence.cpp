// Divergence terms; see divergence.hpp.
#include "core/binning/divergence.hpp"

#include <cmath>
#include <stdexcept>

namespace binning
{

double divergenceTerm(Divergence divergence, double p, double q)
{
    switch (divergence)
    {
    case Divergence::InformationValue:
        return (p - q) * std::log(p / q);
    case Divergence::JensenShannon:
    {
        const double middle = 0.5 * (p + q);
        return 0.5 * (p * std::log(p / middle) + q * std::log(q / middle));
    }
    case Divergence::Hellinger:
    {
        const double gap = std::sqrt(p) - std::sqrt(q);
        return 0.5 * gap * gap;
    }
    case Divergence::Triangular:
        return (p - q) * (p - q) / (p + q);
    }
    throw std::runtime_error("divergenceTerm: unknown divergence");
}

} // namespace binning
