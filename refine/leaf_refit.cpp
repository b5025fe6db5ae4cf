// Leaf statistics from the current sample distribution; see leaf_refit.hpp.
#include "refine/leaf_refit.hpp"

#include "core/split/sample_statistics.hpp"
#include "core/split/weighted_median.hpp"

#include <cstring>
#include <utility>

using criteria::Criterion;
using orvex::ClassificationOrvexTreeModel;
using orvex::RegressionOrvexTreeModel;
using split::classTotals;
using split::squaredErrorSums;
using split::totalWeight;
using split::weightedMedian;

namespace rebranch
{

namespace
{

// Recomputes what a tree predicts from the samples that now reach each node, and reports which
// nodes ended up different. Both public refits walk the given ids, overwrite the model in place
// and compare old with new through a bitwise test, so a caller can tell whether anything moved at
// all. Classification stores one total per class; regression stores a mean or a median, chosen by
// the criterion. The sample lists must already reflect the current routing, since nothing here
// routes a sample.
bool sameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    // Bits are compared, not values: 0.0 and -0.0 count as different, a NaN equals the same NaN.
    // Empty vectors skip memcmp, whose pointers must not be null even for zero bytes.
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

/// Sets a leaf's value and statistics from {sum w, sum w*y, sum (w*y)*y} of its samples.
void refitMean(RegressionOrvexTreeModel& model, std::uint64_t id,
               const std::vector<std::uint64_t>& samples, const arma::Row<float>& targets,
               const arma::Row<float>& weights)
{
    const double s0 = totalWeight(weights, samples);
    const std::vector<double> sums = squaredErrorSums(targets, weights, samples);
    // Targets 1 and 4 with weights 1 and 2 give sums 9 and 33 and the value 9 / 3 = 3. A leaf
    // without weight gets 0.0 instead of the NaN of 0 / 0.
    model.nodeValues.at(id) = s0 > 0.0 ? sums.at(0) / s0 : 0.0;
    if (id < model.nodeStats.size())
        model.nodeStats.at(id) = {static_cast<float>(sums.at(0)), static_cast<float>(sums.at(1))};
}

/// Sets a leaf's value to the weighted median of its samples' targets.
void refitMedian(RegressionOrvexTreeModel& model, std::uint64_t id,
                 const std::vector<std::uint64_t>& samples, const arma::Row<float>& targets,
                 const arma::Row<float>& weights)
{
    std::vector<float> values;
    std::vector<float> sampleWeights;
    // Both vectors are filled in step, so position i holds the target and weight of the same
    // sample.
    for (const std::uint64_t sample : samples)
    {
        values.push_back(targets(sample));
        sampleWeights.push_back(weights(sample));
    }
    model.nodeValues.at(id) = weightedMedian(values, sampleWeights).median;
    if (id < model.nodeStats.size())
        model.nodeStats.at(id).clear();
}

} // namespace

std::vector<std::uint64_t> refitClassWeights(ClassificationOrvexTreeModel& model,
                                             const NodeSamples& nodeSamples,
                                             const arma::Row<arma::uword>& labels,
                                             const arma::Row<float>& weights,
                                             const std::vector<std::uint64_t>& ids)
{
    std::vector<std::uint64_t> changed;
    for (const std::uint64_t id : ids)
    {
        std::vector<double> totals =
            classTotals(labels, weights, nodeSamples.at(id), model.numClasses);
        std::vector<double>& held = model.nodeClassWeights.at(id);
        // Must run before the move below, which replaces the old totals and leaves the new vector
        // unspecified. An id listed twice is reported at most once, as its second pass finds equal
        // bits.
        if (!sameBits(totals, held))
            changed.push_back(id);
        held = std::move(totals);
    }
    return changed;
}

std::vector<std::uint64_t> refitLeafValues(RegressionOrvexTreeModel& model,
                                           const NodeSamples& nodeSamples,
                                           const arma::Row<float>& targets,
                                           const arma::Row<float>& weights, Criterion criterion,
                                           const std::vector<std::uint64_t>& ids)
{
    std::vector<std::uint64_t> changed;
    for (const std::uint64_t id : ids)
    {
        if (!model.nodes.at(id).isLeaf)
            continue;
        // A copy, because the refit overwrites the value in place.
        const std::vector<double> held{model.nodeValues.at(id)};
        const std::vector<std::uint64_t>& samples = nodeSamples.at(id);
        if (criteria::predictsMean(criterion))
            refitMean(model, id, samples, targets, weights);
        else
            refitMedian(model, id, samples, targets, weights);
        if (id < model.nodeSampleCounts.size())
            model.nodeSampleCounts.at(id) = samples.size();
        // Only the value decides: going from targets 1 and 3 to a single 2, at equal weights,
        // updates count and statistics but keeps the mean 2, so the leaf is not reported.
        if (!sameBits(held, {model.nodeValues.at(id)}))
            changed.push_back(id);
    }
    return changed;
}

} // namespace rebranch
