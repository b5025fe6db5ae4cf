// The shape check of an orvex tree: whether children lists form a tree under a root, so that a
// walk over them ends and stays in bounds. Bodies in tree_shape.cpp; the refinement engine words
// the same faults its own way (refine/sweep_driver.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvex
{

/// Children lists per node id; a child's position in its parent's list is its partition.
using ChildrenLists = std::vector<std::vector<std::uint64_t>>;

/// The first reason children lists are not a tree under a root, in the order the check meets it.
struct ShapeFault
{
    enum class Kind
    {
        None,            ///< the lists form a tree
        RootOutOfRange,  ///< node is the root, not below the list count
        ChildOutOfRange, ///< node is a child id of parent, not below the list count
        ReachedTwice     ///< node is reached again, as a child of parent
    };
    Kind kind = Kind::None;
    std::uint64_t node = 0;
    std::uint64_t parent = 0;
};

/// Which children lists must hold node ids only.
enum class ChildIdScope
{
    Reachable, ///< the lists met on the walk from the root, checked as they are met
    All        ///< every list, checked before the walk
};

/// The first fault of the lists under root: the root, then (scope All) every child id in list
/// order, then a depth-first walk that meets every reachable child once; Kind::None for a tree.
ShapeFault findShapeFault(const ChildrenLists& children, std::uint64_t root, ChildIdScope scope);

/// Throws std::invalid_argument naming the operation unless root and every reachable child id
/// are below the number of children lists and no node is reachable twice from root.
void checkTreeShape(const ChildrenLists& children, std::uint64_t root,
                    const std::string& operation);

} // namespace orvex
