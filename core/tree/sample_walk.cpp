// The routing step of the sample walk; see sample_walk.hpp.
#include "core/tree/sample_walk.hpp"

namespace orvex
{

std::uint64_t routeSample(const OrvexNode& node, const arma::Mat<float>& X, std::uint64_t sample)
{
    return node.routeToPartition(node.gatherRoutingFeatureValues(X, sample));
}

} // namespace orvex
