// The growth loop shared by every discretizer: it keeps waiting candidates in a frontier and applies
// the stopping rules; the criterion-specific work comes in as callbacks. Bodies in tree_grower_impl.hpp.
#pragma once

#include "core/discretize/growth_limits.hpp"

#include <cstddef>
#include <functional>
#include <vector>

namespace discretize
{

/// Below this an impurity counts as pure and a gain shortfall as rounding (2^-52).
constexpr double kGrowthEpsilon = 2.220446049250313e-16;

/// Grows one binary tree from a root candidate. C needs `depth`, `impurity` and `gain`.
template <typename C>
class TreeGrower
{
  public:
    using TrySplit = std::function<bool(C&, size_t)>;
    using MakeChildren = std::function<std::vector<C>(C&)>;
    using OnSplit = std::function<void(C&, std::vector<C>&)>;

    /// limits.maxDepth is the largest number of split levels and limits.maxLeafNodes the largest
    /// number of leaves; 0 means unlimited for either (and depth-first growth for the leaves).
    explicit TreeGrower(const GrowthLimits& limits, double epsilon = kGrowthEpsilon);

    /// Runs the loop. trySplit searches a candidate's best split (writing `gain`) and says whether
    /// one exists; makeChildren returns the children in the order they are offered to the frontier;
    /// onSplit records that the parent leaf is replaced by the children.
    void grow(C& root, const TrySplit& trySplit, const MakeChildren& makeChildren,
              const OnSplit& onSplit) const;

    GrowthLimits limits;
    double epsilon;

  private:
    /// A child is offered to the frontier only when it is impure and above the depth limit.
    bool mayBeSplit(const C& candidate) const;
};

} // namespace discretize

#include "tree_grower_impl.hpp"
