// Leaf children of a wide regression node in the order of their values; see children_by_value.hpp.
#include "refine/children_by_value.hpp"

#include <algorithm>
#include <cmath>

namespace rebranch
{

ChildrenByValue::ChildrenByValue(bool squaredError, const std::vector<double>& values,
                                 const std::vector<std::uint64_t>& children,
                                 const std::vector<bool>& isLeaf)
    : squaredError(squaredError)
{
    std::vector<std::uint64_t> leaves;
    for (std::uint64_t j = 0; j < children.size(); ++j)
    {
        if (!isLeaf.at(j))
        {
            inner.push_back(j);
            continue;
        }
        leaves.push_back(j);
        allFinite = allFinite && std::isfinite(values.at(children.at(j)));
    }
    if (!allFinite)
        return;
    std::stable_sort(leaves.begin(), leaves.end(), [&](std::uint64_t a, std::uint64_t b) {
        return values.at(children.at(a)) < values.at(children.at(b));
    });
    for (const std::uint64_t j : leaves)
    {
        sortedValues.push_back(values.at(children.at(j)));
        sortedPartitions.push_back(j);
    }
}

double ChildrenByValue::rewardAt(size_t k, double target) const
{
    return errorReward(squaredError, sortedValues.at(k), target);
}

size_t ChildrenByValue::firstNotBelow(double target) const
{
    return static_cast<size_t>(
        std::lower_bound(sortedValues.begin(), sortedValues.end(), target) - sortedValues.begin());
}

namespace
{

/// The first position of [first, last) where `rule` holds, for a rule that holds from some
/// position on.
template <typename Rule>
size_t firstWhere(size_t first, size_t last, Rule rule)
{
    while (first < last)
    {
        const size_t middle = first + (last - first) / 2;
        if (rule(middle))
            last = middle;
        else
            first = middle + 1;
    }
    return first;
}

} // namespace

bool ChildrenByValue::rewardRange(double target, double& hi, double& lo) const
{
    const size_t n = sortedValues.size();
    if (n == 0)
        return false;
    // The nearest values on either side of the target earn most, the two ends least.
    const size_t above = firstNotBelow(target);
    hi = rewardAt(std::min(above, n - 1), target);
    if (above > 0)
        hi = std::max(hi, rewardAt(above - 1, target));
    lo = std::min(rewardAt(0, target), rewardAt(n - 1, target));
    return true;
}

void ChildrenByValue::appendWorst(double target, double lo, double tol,
                                  std::vector<std::uint64_t>& partitions) const
{
    const auto worst = [&](size_t k) { return !(rewardAt(k, target) - lo > tol); };
    const size_t n = sortedValues.size();
    const size_t above = firstNotBelow(target);
    // Below the target the worst leaves are a prefix, from the target on a suffix.
    const size_t lowEnd = firstWhere(0, above, [&](size_t k) { return !worst(k); });
    const size_t highStart = firstWhere(above, n, worst);
    for (size_t k = 0; k < lowEnd; ++k)
        partitions.push_back(sortedPartitions[k]);
    for (size_t k = highStart; k < n; ++k)
        partitions.push_back(sortedPartitions[k]);
}

} // namespace rebranch
