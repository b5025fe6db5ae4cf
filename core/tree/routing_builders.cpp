// Hand-made routings; see routing_builders.hpp.
#include "core/tree/routing_builders.hpp"

#include "core/discretize/categorical_discretizer.hpp"
#include "core/discretize/univariate_classification_discretizer.hpp"

#include <limits>

using criteria::Criterion;
using discretize::CategoricalClassificationDiscretizer;
using discretize::CategoricalNode;
using discretize::InnerDiscretizerBase;
using discretize::UnivariateClassificationDiscretizer;
using split::GiniSplitter;

namespace orvex
{
namespace
{

/// Fills the per-bin outputs of a routing trained on no samples: a routing's classes are its
/// partitions, so every bin gets a zero class-weight vector per partition.
void fillEmptyBins(InnerDiscretizerBase<double>& d, size_t numRegularBins,
                   std::uint64_t numPartitions)
{
    // The missing bin is not counted here but takes index numRegularBins in each vector below,
    // which is where ClassificationTarget::binTotals looks it up.
    d.numLeaves = numRegularBins;
    d.inSampleDiscretizations.assign(numRegularBins + 1, {});
    d.leafSampleCounts.assign(numRegularBins + 1, 0);
    d.leafNodeWeights.assign(numRegularBins + 1, 0.0);
    d.leafStats.assign(numRegularBins + 1, std::vector<double>(numPartitions, 0.0));
    d.trained = 1;
}

} // namespace

// The partitions are stored only as predictions here; OrvexNode::partitionOf reads the node's own
// binToPartition, so whoever installs the routing must set that map as well.
std::shared_ptr<InnerDiscretizerBase<double>> makeThresholdRouting(
    std::uint64_t feature, const std::vector<double>& cuts,
    const std::vector<std::uint64_t>& binToPartition, std::uint64_t numPartitions)
{
    auto d = std::make_shared<UnivariateClassificationDiscretizer<GiniSplitter>>();
    d->featureIndex = feature;
    d->thresholds = cuts;
    // Closes the last regular bin: cuts {1.5, 4} become {1.5, 4, inf}, three bins, and empty cuts
    // still leave one.
    d->thresholds.push_back(std::numeric_limits<double>::infinity());
    // Leaves out the last entry, the missing bin's: two cuts copy three of four entries. A shorter
    // map would be read past its end.
    d->binPredictions.assign(binToPartition.begin(), binToPartition.begin() + cuts.size() + 1);
    d->missingStats.assign(numPartitions, 0.0);
    fillEmptyBins(*d, cuts.size() + 1, numPartitions);
    d->treeState = 2;
    return d;
}

std::shared_ptr<InnerDiscretizerBase<double>> makeCategoryRouting(
    const std::vector<std::uint64_t>& indicators, const std::vector<std::uint64_t>& binToPartition,
    std::uint64_t numPartitions)
{
    auto d = std::make_shared<CategoricalClassificationDiscretizer>(Criterion::Gini);
    const size_t k = indicators.size();
    d->featureIndices.assign(indicators.begin(), indicators.end());
    // One test per indicator plus a closing leaf: indicators {7, 3} give tests at nodes 0 and 1,
    // bin 2 at node 2, and missing bin 3.
    d->nodes.resize(k + 1);
    for (size_t j = 0; j < k; ++j)
    {
        CategoricalNode& test = d->nodes[j];
        test.isLeaf = false;
        test.splitFeature = indicators[j];
        test.onLeaf = j;
        // The last test, j = k - 1, falls through to the closing leaf at k.
        test.nextNode = j + 1;
    }
    d->nodes[k].leafIndex = k; // none of the indicators
    d->leaves.assign(k + 1, {});
    // Unlike the threshold routing, this keeps the missing bin's entry too.
    d->binPredictions.assign(binToPartition.begin(), binToPartition.end());
    fillEmptyBins(*d, k + 1, numPartitions);
    d->treeState = 2;
    return d;
}

} // namespace orvex
