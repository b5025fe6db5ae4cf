// Comparison of a node's routing with the one it had; see routing_content.hpp.
#include "refine/routing_content.hpp"

using discretize::InnerDiscretizerBase;
using discretize::UnivariateThresholds;
using orvex::OrvexNode;

namespace rebranch
{

namespace
{

bool sameBins(const InnerDiscretizerBase<double>* a, const InnerDiscretizerBase<double>* b)
{
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr || a->trained != 1 || b->trained != 1)
        return false;
    const UnivariateThresholds* thresholdsA = a->univariateThresholds();
    const UnivariateThresholds* thresholdsB = b->univariateThresholds();
    // A univariate discretizer's bin is a function of its thresholds and its missing bin, the
    // last of its per-bin statistics.
    return thresholdsA != nullptr && thresholdsB != nullptr &&
           thresholdsA->getThresholds() == thresholdsB->getThresholds() &&
           a->leafStats.size() == b->leafStats.size();
}

} // namespace

RoutingContent routingContentOf(const OrvexNode& node)
{
    return {node.isLeaf, node.numPartitions, node.routingFeatures, node.binToPartition,
            node.innerDiscretizer};
}

bool routesAsBefore(const RoutingContent& content, const OrvexNode& node)
{
    return content.isLeaf == node.isLeaf && content.numPartitions == node.numPartitions &&
           content.routingFeatures == node.routingFeatures &&
           content.binToPartition == node.binToPartition &&
           sameBins(content.discretizer.get(), node.innerDiscretizer.get());
}

} // namespace rebranch
