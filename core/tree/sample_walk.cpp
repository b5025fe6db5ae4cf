// The routing step of the sample walk; see sample_walk.hpp.
#include "core/tree/sample_walk.hpp"

#include <stdexcept>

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

void throwPastChildren(const std::string& operation, std::uint64_t id, std::uint64_t partition,
                       size_t numChildren)
{
    throw std::runtime_error(operation + ": node " + std::to_string(id) +
                             " routed a sample to partition " + std::to_string(partition) +
                             " but has " + std::to_string(numChildren) + " children");
}

} // namespace orvex
