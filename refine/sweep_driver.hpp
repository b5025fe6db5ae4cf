// The sweep driver: bottom-up sweeps over the inner nodes with leaf refits after every change,
// stopping after a sweep that left the tree as it was. The driver is RebranchAdapter::refine; it and the
// shape check it starts with are in sweep_driver.cpp.
#pragma once

#include "core/tree/orvex_tree_model.hpp"

#include <cstdint>
#include <vector>

namespace rebranch
{

/// Throws std::invalid_argument naming the offending ids unless there is one children list per
/// node, every child id and the root are node ids, and no node is reached twice from the root
/// (which also rules out cycles). Sweeps over anything else would loop or read out of bounds.
void checkTreeShape(const std::vector<orvex::OrvexNode>& nodes,
                    const std::vector<std::vector<std::uint64_t>>& children, std::uint64_t root);

} // namespace rebranch
