// The routing step of the sample walk; see sample_walk.hpp.
#include "core/tree/sample_walk.hpp"

#include <stdexcept>

namespace orvex
{

std::uint64_t routeSample(const OrvexNode& node, const arma::Mat<float>& X, std::uint64_t sample)
{
    // Routing is the innermost loop of prediction and of a refinement sweep. A one-feature
    // routing, the only kind growth makes, reads its value in place. A routing on a group of
    // features (hand-built) gathers them into a buffer of the call's own: a thread-local one
    // would be allocated by the C library on a worker thread's first touch, which ends the
    // process when memory runs out.
    if (node.routingFeatures.size() == 1)
        return node.routeOneFeature(X, sample);
    std::vector<float> values;
    node.gatherRoutingFeatureValues(X, sample, values);
    return node.routeToPartition(values);
}

void throwPastChildren(const std::string& operation, std::uint64_t id, std::uint64_t partition,
                       size_t numChildren)
{
    throw std::runtime_error(operation + ": node " + std::to_string(id) +
                             " routed a sample to partition " + std::to_string(partition) +
                             " but has " + std::to_string(numChildren) + " children");
}

} // namespace orvex
