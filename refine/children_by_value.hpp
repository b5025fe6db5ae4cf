// The leaf children of a wide regression node in the order of their values. A leaf earns minus
// its error, and the error grows with the distance of its value from the sample's target, so a
// sample's best leaves lie next to its target in that order and its worst at the two ends: a
// sample's reward range and its worst leaves are found in O(log children) rather than by reading
// every child's reward. Bodies in children_by_value.cpp.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace rebranch
{

/// Minus the squared (or absolute) error of predicting `value` for `target`. For a fixed target
/// it never increases as the value moves away from the target on either side: the difference,
/// its magnitude and its square are all rounded monotonically.
inline double errorReward(bool squaredError, double value, double target)
{
    const double d = value - target;
    return squaredError ? -(d * d) : -std::fabs(d);
}

class ChildrenByValue
{
  public:
    /// @param values leaf value per node; @param children the node's children list
    /// @param isLeaf per partition, whether its child is a leaf
    ChildrenByValue(bool squaredError, const std::vector<double>& values,
                    const std::vector<std::uint64_t>& children, const std::vector<bool>& isLeaf);

    /// Whether every leaf child's value is finite, so that its reward orders as its distance.
    bool finite() const { return allFinite; }
    /// Partitions whose child has a subtree, increasing: their rewards are walked for.
    const std::vector<std::uint64_t>& innerPartitions() const { return inner; }

    /// The largest and smallest reward over the leaf children for `target` (finite); false
    /// without leaf children.
    bool rewardRange(double target, double& hi, double& lo) const;
    /// Appends the leaf partitions whose reward r gives !(r - lo > tol), in order of value (the
    /// two ends of the order).
    void appendWorst(double target, double lo, double tol,
                     std::vector<std::uint64_t>& partitions) const;

  private:
    double rewardAt(size_t k, double target) const;
    /// Position of the first value not below the target.
    size_t firstNotBelow(double target) const;

    bool squaredError;
    bool allFinite = true;
    std::vector<double> sortedValues;          ///< leaf values, increasing
    std::vector<std::uint64_t> sortedPartitions; ///< their partitions
    std::vector<std::uint64_t> inner;
};

} // namespace rebranch
