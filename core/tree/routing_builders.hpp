// Routings made from chosen rules instead of training: a univariate discretizer with given cut
// points and a categorical chain over given indicator rows, both ready to route samples. Bodies in
// routing_builders.cpp.
#pragma once

#include "core/discretize/inner_discretizer_base.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace orvex
{

/// A trained univariate discretizer of one feature: regular bin b holds the values v with
/// cuts[b-1] < v <= cuts[b] (the first from -inf, the last to +inf), then the missing bin.
/// The caller checks the arguments:
/// @param cuts finite, strictly ascending
/// @param binToPartition cuts.size() + 2 entries; each regular bin's prediction is its partition
std::shared_ptr<discretize::InnerDiscretizerBase<double>> makeThresholdRouting(
    std::uint64_t feature, const std::vector<double>& cuts,
    const std::vector<std::uint64_t>& binToPartition, std::uint64_t numPartitions);

/// A trained categorical discretizer whose chain tests the indicators in order: indicator k
/// (a value >= 0.5) leads to bin k, none of them to bin size, and no active one to the missing
/// bin after it.
/// @param indicators distinct indicator rows, at least one (checked by the caller)
/// @param binToPartition indicators.size() + 2 entries, stored as the bins' predictions
std::shared_ptr<discretize::InnerDiscretizerBase<double>> makeCategoryRouting(
    const std::vector<std::uint64_t>& indicators, const std::vector<std::uint64_t>& binToPartition,
    std::uint64_t numPartitions);

} // namespace orvex
