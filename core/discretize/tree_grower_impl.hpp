// Body of the growth loop; see tree_grower.hpp.
#pragma once

#include "core/common/interruption.hpp"
#include "core/discretize/frontiers.hpp"

#include <memory>

namespace discretize
{

template <typename C>
TreeGrower<C>::TreeGrower(const GrowthLimits& limits, double epsilon)
    : limits(limits), epsilon(epsilon)
{
}

template <typename C>
bool TreeGrower<C>::mayBeSplit(const C& candidate) const
{
    return candidate.impurity > epsilon &&
           (limits.maxDepth == 0 || candidate.depth < limits.maxDepth);
}

template <typename C>
void TreeGrower<C>::grow(C& root, const TrySplit& trySplit, const MakeChildren& makeChildren,
                         const OnSplit& onSplit) const
{
    std::unique_ptr<frontiers::IFrontier<C>> frontier;
    if (limits.maxLeafNodes != 0)
        frontier = std::make_unique<frontiers::Heap<C>>();
    else
        frontier = std::make_unique<frontiers::Stack<C>>();

    // A node's split search is the long step of growth, so a check comes before each.
    const auto searched = [&trySplit, this](C& candidate) {
        interruption::interruptionPoint();
        return trySplit(candidate, limits.minLeafSize);
    };
    size_t leafCount = 0;
    if (root.impurity > epsilon && searched(root))
    {
        frontier->push(root);
        leafCount = 1;
    }
    while (!frontier->empty() && (limits.maxLeafNodes == 0 || leafCount < limits.maxLeafNodes))
    {
        C candidate = frontier->top();
        frontier->pop();
        if (epsilon >= candidate.impurity)
            continue;
        if (limits.minGainSplit > epsilon + candidate.gain)
            continue; // a split is applied when its gain reaches minGainSplit - epsilon
        if (limits.maxDepth != 0 && candidate.depth >= limits.maxDepth)
            continue;

        std::vector<C> children = makeChildren(candidate);
        onSplit(candidate, children);
        leafCount += children.size() - 1;
        // At the leaf limit no child will be split, so none is searched: with two bins, as in
        // every binary routing, that halves the scanning.
        if (limits.maxLeafNodes != 0 && leafCount >= limits.maxLeafNodes)
            break;
        for (C& child : children)
            if (mayBeSplit(child) && searched(child))
                frontier->push(child);
    }
}

} // namespace discretize
