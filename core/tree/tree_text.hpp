// A readable rule list of an orvex tree: one indented line per node, saying which bins of its
// parent's routing lead to it, and a summary line per leaf. Body in tree_text.cpp.
#pragma once

#include "core/tree/orvex_tree_model.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvex
{

/// The summary of a leaf, e.g. its class or value, on one line.
using LeafText = std::function<std::string(std::uint64_t node)>;

/// The rules of a tree whose children lists have passed checkTreeShape.
/// @param featureNames names of the features by index; empty gives feature_0, feature_1, ...
/// @param decimals digits after the point of thresholds
std::string treeText(const OrvexTreeModel& model, const std::vector<std::string>& featureNames,
                     int decimals, const LeafText& leafText);

/// A number with a fixed count of digits after the point.
std::string fixed(double value, int decimals);

} // namespace orvex
