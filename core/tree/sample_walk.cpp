// The routing step of the sample walk; see sample_walk.hpp.
#include "core/tree/sample_walk.hpp"

namespace orvex
{

std::uint64_t routeSample(const OrvexNode& node, const arma::Mat<float>& X, std::uint64_t sample)
{
    // One buffer per thread: routing is the innermost loop of prediction and of a refinement
    // sweep, and should not allocate.
    thread_local std::vector<float> values;
    node.gatherRoutingFeatureValues(X, sample, values);
    return node.routeToPartition(values);
}

} // namespace orvex
