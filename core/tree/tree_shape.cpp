// The shape check of children lists; see tree_shape.hpp.
#include "core/tree/tree_shape.hpp"

#include <stdexcept>

namespace orvex
{
namespace
{

/// The first child id, in list order, that is not below the list count.
ShapeFault firstForeignChild(const ChildrenLists& children)
{
    // Every list is scanned, even those of nodes the root never leads to, and the fault names the
    // parent whose list holds the bad id.
    for (std::uint64_t parent = 0; parent < children.size(); ++parent)
        for (const std::uint64_t child : children.at(parent))
            if (child >= children.size())
                return {ShapeFault::Kind::ChildOutOfRange, child, parent};
    return {};
}

} // namespace

ShapeFault findShapeFault(const ChildrenLists& children, std::uint64_t root, ChildIdScope scope)
{
    const size_t n = children.size();
    // With no lists at all n is 0, so even root 0 is refused here. Past this point the at(root)
    // accesses are in range.
    if (root >= n)
        return {ShapeFault::Kind::RootOutOfRange, root, root};
    if (scope == ChildIdScope::All)
        if (const ShapeFault fault = firstForeignChild(children);
            fault.kind != ShapeFault::Kind::None)
            return fault;

    // Marking every node when it is first reached rules out cycles as well as shared children.
    std::vector<bool> reached(n, false);
    std::vector<std::uint64_t> stack{root};
    // The root is marked before the walk, so a child list that points back to it counts as a
    // second visit.
    reached.at(root) = true;
    while (!stack.empty())
    {
        const std::uint64_t parent = stack.back();
        stack.pop_back();
        for (const std::uint64_t child : children.at(parent))
        {
            // The range test comes before the mark is read, because reached.at(child) would
            // otherwise throw std::out_of_range instead of giving a fault with its parent.
            if (child >= n)
                return {ShapeFault::Kind::ChildOutOfRange, child, parent};
            // With lists {1, 2}, {2}, {} and root 0, node 0 marks 1 and 2; when node 1 is taken
            // later, its child 2 is already marked, so the fault is node 2 with parent 1.
            if (reached.at(child))
                return {ShapeFault::Kind::ReachedTwice, child, parent};
            // Marking on push, not on pop, also catches a child listed twice by one parent and
            // keeps the stack to one entry per node.
            reached.at(child) = true;
            stack.push_back(child);
        }
    }
    return {};
}

void checkTreeShape(const ChildrenLists& children, std::uint64_t root,
                    const std::string& operation)
{
    // The Reachable scope lets lists of nodes cut off from the root hold stale ids.
    const ShapeFault fault = findShapeFault(children, root, ChildIdScope::Reachable);
    const std::string count = std::to_string(children.size());
    switch (fault.kind)
    {
    case ShapeFault::Kind::None: return;
    case ShapeFault::Kind::RootOutOfRange:
        throw std::invalid_argument(operation + ": root " + std::to_string(fault.node) +
                                    " is not below the node count " + count);
    case ShapeFault::Kind::ChildOutOfRange:
        throw std::invalid_argument(operation + ": child " + std::to_string(fault.node) +
                                    " of node " + std::to_string(fault.parent) +
                                    " is not below the node count " + count);
    case ShapeFault::Kind::ReachedTwice:
        throw std::invalid_argument(operation + ": node " + std::to_string(fault.node) +
                                    " is reached twice from the root");
    }
}

} // namespace orvex
