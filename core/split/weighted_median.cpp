// Sort-based weighted median; see weighted_median.hpp.
#include "core/split/weighted_median.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

WeightedMedian weightedMedian(const std::vector<float>& values, const std::vector<float>& weights)
{
    if (values.empty() || values.size() != weights.size())
        return {};

    std::vector<std::pair<double, double>> pairs; // (value, weight), widened
    pairs.reserve(values.size());
    double sum = 0.0;
    for (size_t i = 0; i < values.size(); ++i)
    {
        const double w = static_cast<double>(weights[i]);
        if (w < 0)
            return {0.0, 0.0, sum};
        pairs.emplace_back(static_cast<double>(values[i]), w);
        sum += w;
    }
    if (sum <= 0)
        return {0.0, 0.0, sum};

    std::sort(pairs.begin(), pairs.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    const double half = sum * 0.5;
    double total = 0.0;
    for (const auto& [v, w] : pairs)
        total += w * v;

    // c and leftSum describe the pairs strictly before position k.
    size_t k = 0;
    double c = 0.0;
    double leftSum = 0.0;
    for (; k < pairs.size(); ++k)
    {
        const auto& [v, w] = pairs[k];
        if (half < c + w)
            break;
        leftSum += w * v;
        c += w;
    }
    if (k == pairs.size())
    {
        k = pairs.size() - 1;
        const auto& [v, w] = pairs[k];
        c = sum - w;
        leftSum = total - w * v;
    }

    const double vk = pairs[k].first;
    const double median = (k >= 1 && std::fabs(c - half) <= kMedianMidpointTolerance)
                              ? (pairs[k - 1].first + vk) * 0.5
                              : vk;
    const double meanAbsDeviation =
        ((total - leftSum) - (sum - c) * median + (median * c - leftSum)) / sum;
    return {median, meanAbsDeviation, sum};
}
