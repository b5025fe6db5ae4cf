// The sorted-list scan of LeastDeviationScan; the contract is in least_deviation_scan.hpp.
#include "core/split/least_deviation_scan.hpp"

#include "core/split/radix_order.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace split
{

bool LeastDeviationScan::scan(const float* targets, const float* weights, std::size_t n)
{
    // A sort key holds the position in its lower 32 bits.
    if (n > std::numeric_limits<std::uint32_t>::max())
        return false;
    count = n;
    keys.clear();
    for (std::size_t j = 0; j < n; ++j)
        if (weights[j] > 0.0f)
            keys.push_back((std::uint64_t(sample_order::orderedKey(targets[j])) << 32) |
                           std::uint64_t(j));
    sample_order::sortByOrderedKey(keys, sortBuffer);
    const std::size_t ranks = keys.size();
    rankOf.assign(n, -1);
    weight.resize(ranks);
    target.resize(ranks);
    weightedTarget.resize(ranks);
    sumWeightedTarget = 0.0;
    sumAbsWeightedTarget = 0.0;
    sumWeight = 0.0;
    maxAbsTarget = 0.0;
    for (std::size_t q = 0; q < ranks; ++q)
    {
        const std::size_t j = keys[q] & 0xffffffffu;
        rankOf.at(j) = static_cast<int>(q);
        weight[q] = double(weights[j]);
        target[q] = double(targets[j]);
        weightedTarget[q] = weight[q] * target[q];
        sumWeightedTarget += weightedTarget[q];
        sumAbsWeightedTarget += std::fabs(weightedTarget[q]);
        sumWeight += weight[q];
        maxAbsTarget = std::max(maxAbsTarget, std::fabs(target[q]));
    }
    return deleteInOrder(false, prefix) && deleteInOrder(true, suffix);
}

// Every running sum goes through at most (kMaxStepsPerElement + 2) * count additions and
// subtractions: its first total, one per deletion, one per median step. Each rounds by at most
// eps / 2 times the sum of w * |y| (or of w) over the elements. A cost combines three running
// sums of w * y and three of w, the latter multiplied by |m| <= maxAbsTarget, and adds about
// ten roundings of its own.
double LeastDeviationScan::errorBound() const
{
    const double operations = double((kMaxStepsPerElement + 2) * count);
    return (3.0 * operations + 20.0) * std::numeric_limits<double>::epsilon() *
           (sumAbsWeightedTarget + sumWeight * maxAbsTarget);
}

double LeastDeviationScan::prefixCost(std::size_t t) const
{
    return prefix.at(t);
}

double LeastDeviationScan::suffixCost(std::size_t t) const
{
    return suffix.at(t);
}

bool LeastDeviationScan::deleteInOrder(bool fromFront, std::vector<double>& costs)
{
    const int ranks = static_cast<int>(weight.size());
    previous.resize(weight.size());
    next.resize(weight.size());
    for (int q = 0; q < ranks; ++q)
    {
        previous[std::size_t(q)] = q - 1;
        next[std::size_t(q)] = q + 1;
    }
    double totalWeight = sumWeight;
    double totalWeighted = sumWeightedTarget;
    // The median is the element `median`; `below` and `belowWeighted` sum the elements before
    // it in the list. It is kept such that below <= half the weight < below + its weight.
    int median = 0;
    double below = 0.0;
    double belowWeighted = 0.0;
    std::size_t steps = 0;
    const std::size_t maxSteps = kMaxStepsPerElement * count;
    const auto settle = [&] {
        const double half = 0.5 * totalWeight;
        while (below > half && previous.at(std::size_t(median)) >= 0)
        {
            median = previous[std::size_t(median)];
            below -= weight[std::size_t(median)];
            belowWeighted -= weightedTarget[std::size_t(median)];
            ++steps;
        }
        while (below + weight.at(std::size_t(median)) <= half &&
               next[std::size_t(median)] < ranks)
        {
            below += weight[std::size_t(median)];
            belowWeighted += weightedTarget[std::size_t(median)];
            median = next[std::size_t(median)];
            ++steps;
        }
    };
    int present = ranks;
    if (present > 0)
        settle();
    costs.assign(count + 1, 0.0);
    for (std::size_t t = count; t > 0; --t)
    {
        if (present > 0)
        {
            const std::size_t at = std::size_t(median);
            const double m = target.at(at);
            const double w = weight[at];
            costs[t] = m * below - belowWeighted + (totalWeighted - belowWeighted - w * m) -
                       m * (totalWeight - below - w);
        }
        const int gone = rankOf.at(fromFront ? count - t : t - 1);
        if (gone < 0)
            continue;
        const int before = previous.at(std::size_t(gone));
        const int after = next.at(std::size_t(gone));
        if (before >= 0)
            next.at(std::size_t(before)) = after;
        if (after < ranks)
            previous.at(std::size_t(after)) = before;
        --present;
        totalWeight -= weight[std::size_t(gone)];
        totalWeighted -= weightedTarget[std::size_t(gone)];
        if (gone < median)
        {
            below -= weight[std::size_t(gone)];
            belowWeighted -= weightedTarget[std::size_t(gone)];
        }
        else if (gone == median)
        {
            // The next element takes its place; at the end of the list, the one before does,
            // leaving the sums below.
            if (after < ranks)
            {
                median = after;
            }
            else if (before >= 0)
            {
                median = before;
                below -= weight[std::size_t(before)];
                belowWeighted -= weightedTarget[std::size_t(before)];
            }
        }
        if (present > 0)
            settle();
        if (steps > maxSteps)
            return false;
    }
    return true;
}

} // namespace split
