// What a node's routing decides, kept aside before a refit so that the sweep driver can tell a
// routing that changed from one re-installed as it was. Bodies in routing_content.cpp.
#pragma once

#include "core/tree/orvex_tree_model.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace rebranch
{

/// The members of a node that decide where its samples go.
struct RoutingContent
{
    bool isLeaf = true;
    std::uint64_t numPartitions = 0;
    std::vector<std::uint64_t> routingFeatures;
    std::vector<std::uint64_t> binToPartition;
    std::shared_ptr<const discretize::InnerDiscretizerBase<double>> discretizer;
};

RoutingContent routingContentOf(const orvex::OrvexNode& node);

/// True when the node routes as `content` does by what both hold: the same members and either
/// the same discretizer or two one-feature discretizers with the same thresholds and bins. Other
/// discretizers are compared by identity only, so a false answer may mean "not known equal".
bool routesAsBefore(const RoutingContent& content, const orvex::OrvexNode& node);

} // namespace rebranch
