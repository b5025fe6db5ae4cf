// The routing step of the sample walk; see sample_walk.hpp.
#include "core/tree/sample_walk.hpp"

namespace orvex
{

std::uint64_t routeSample(const OrvexNode& node, const arma::Mat<float>& X, std::uint64_t sample)
{
    // Routing is the innermost loop of prediction and of a refinement sweep. A one-feature
    // routing reads its value in place; others gather theirs into one buffer per thread, so
    // that routing does not allocate.
    if (node.routingFeatures.size() == 1)
        return node.routeOneFeature(X, sample);
    thread_local std::vector<float> values;
    node.gatherRoutingFeatureValues(X, sample, values);
    return node.routeToPartition(values);
}

} // namespace orvex
