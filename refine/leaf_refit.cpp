// Leaf statistics from the current sample distribution; see leaf_refit.hpp.
#include "refine/leaf_refit.hpp"

#include "core/split/sample_statistics.hpp"
#include "core/split/weighted_median.hpp"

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

/// Sets a leaf's value and statistics from {sum w, sum w*y, sum (w*y)*y} of its samples.
void refitMean(RegressionOrvexTreeModel& model, std::uint64_t id,
               const std::vector<std::uint64_t>& samples, const arma::Row<float>& targets,
               const arma::Row<float>& weights)
{
    const double s0 = totalWeight(weights, samples);
    const std::vector<double> sums = squaredErrorSums(targets, weights, samples);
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

void refitClassWeights(ClassificationOrvexTreeModel& model, const NodeSamples& nodeSamples,
                       const arma::Row<arma::uword>& labels, const arma::Row<float>& weights,
                       const std::vector<std::uint64_t>& ids)
{
    for (const std::uint64_t id : ids)
    {
        model.nodeClassWeights.at(id) =
            classTotals(labels, weights, nodeSamples.at(id), model.numClasses);
    }
}

void refitLeafValues(RegressionOrvexTreeModel& model, const NodeSamples& nodeSamples,
                     const arma::Row<float>& targets, const arma::Row<float>& weights,
                     Criterion criterion, const std::vector<std::uint64_t>& ids)
{
    for (const std::uint64_t id : ids)
    {
        if (!model.nodes.at(id).isLeaf)
            continue;
        const std::vector<std::uint64_t>& samples = nodeSamples.at(id);
        if (criteria::predictsMean(criterion))
            refitMean(model, id, samples, targets, weights);
        else
            refitMedian(model, id, samples, targets, weights);
        if (id < model.nodeSampleCounts.size())
            model.nodeSampleCounts.at(id) = samples.size();
    }
}

} // namespace rebranch
