// The leaf refit: class totals at every node, weighted means and medians at regression leaves.
#include "refine/leaf_refit.hpp"

#include "core/common/criterion.hpp"

#include <gtest/gtest.h>

using criteria::Criterion;
using orvex::ClassificationOrvexTreeModel;
using orvex::OrvexNode;
using orvex::RegressionOrvexTreeModel;

using namespace rebranch;

namespace
{

/// Root 0 with leaves 1 and 2; node samples as given.
template <typename Model>
Model stumpModel()
{
    Model model;
    model.nodes.assign(3, OrvexNode{});
    // Only the root is changed, so nodes 1 and 2 keep the default isLeaf, which the tests rely on
    // to have them refitted as leaves.
    model.nodes[0].isLeaf = false;
    model.children = {{1, 2}, {}, {}};
    return model;
}

} // namespace

TEST(LeafRefit, ClassTotalsAtEveryNodeAndZerosWithoutSamples)
{
    auto model = stumpModel<ClassificationOrvexTreeModel>();
    model.numClasses = 3;
    // The nines are stale totals: a node the refit skipped, or added to without resetting, would
    // fail the comparison below.
    model.nodeClassWeights = {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}};
    const arma::Row<arma::uword> labels = {0, 2, 2, 1};
    const arma::Row<float> weights = {1.0f, 0.5f, 2.0f, 4.0f};
    // Root and node 1 hold all four samples: class 0 gets 1, class 1 gets 4 from the last sample,
    // and class 2 gets 0.5 + 2 = 2.5.
    refitClassWeights(model, {{0, 1, 2, 3}, {0, 1, 2, 3}, {}}, labels, weights, {0, 1, 2});
    // The inner node's totals equal its children's sum.
    EXPECT_EQ(model.nodeClassWeights, (std::vector<std::vector<double>>{
                                          {1.0, 4.0, 2.5}, {1.0, 4.0, 2.5}, {0.0, 0.0, 0.0}}));
}

TEST(LeafRefit, SquaredErrorMeanAndStatisticsAtLeavesOnly)
{
    auto model = stumpModel<RegressionOrvexTreeModel>();
    model.nodeValues = {7.0, 7.0, 7.0};
    model.nodeStats = {{7, 7}, {7, 7}, {7, 7}};
    model.nodeSampleCounts = {7, 7, 7};
    const arma::Row<float> targets = {1.0f, 3.0f};
    const arma::Row<float> weights = {1.0f, 3.0f};
    // Leaf 1 has weighted sum 1*1 + 3*3 = 10 and weighted square sum 1*1 + 3*9 = 28; its mean is
    // 10 / 4 = 2.5.
    refitLeafValues(model, {{0, 1}, {0, 1}, {}}, targets, weights, Criterion::SquaredError,
                    {0, 1, 2});
    // The root keeps its sevens because it is not a leaf, while the sampleless leaf 2 is
    // overwritten with zeros.
    EXPECT_EQ(model.nodeValues, (std::vector<double>{7.0, 2.5, 0.0}));
    EXPECT_EQ(model.nodeStats, (std::vector<std::vector<float>>{{7, 7}, {10, 28}, {0, 0}}));
    // The count is of samples, not of weight: 2 here, although the weights add up to 4.
    EXPECT_EQ(model.nodeSampleCounts, (std::vector<std::uint64_t>{7, 2, 0}));
}

TEST(LeafRefit, AbsoluteErrorWeightedMedians)
{
    struct MedianCase
    {
        std::vector<float> targets;
        std::vector<float> weights;
        double median;
    };
    // Where the weight up to a value is exactly half the total, the median is the midpoint with
    // the next value: 2 of 4 at target 2 gives (2 + 3) / 2. With weights 1 and 3, target 10 falls
    // short of half, so 20 wins.
    const std::vector<MedianCase> cases = {
        {{1, 2, 3, 4}, {1, 1, 1, 1}, 2.5}, // weight before the third value is exactly half
        {{3, 1, 2}, {1, 1, 1}, 2.0},
        {{10, 20}, {1, 3}, 20.0},
        {{10, 20}, {2, 2}, 15.0},
        {{10, 20}, {-1, 3}, 0.0}, // a negative weight
    };
    for (const MedianCase& c : cases)
    {
        auto model = stumpModel<RegressionOrvexTreeModel>();
        model.nodeValues = {7.0, 7.0, 7.0};
        model.nodeStats = {{7, 7}, {7, 7}}; // shorter than the node count: left alone beyond
        std::vector<std::uint64_t> all(c.targets.size());
        for (size_t i = 0; i < all.size(); ++i)
            all[i] = i;
        refitLeafValues(model, {all, all, {}}, arma::Row<float>(c.targets),
                        arma::Row<float>(c.weights), Criterion::AbsoluteError, {0, 1, 2});
        EXPECT_EQ(model.nodeValues[1], c.median) << "first target " << c.targets[0];
        // Under this criterion the leaf's old statistics are emptied, not recomputed.
        EXPECT_TRUE(model.nodeStats[1].empty());
        EXPECT_EQ(model.nodeStats.size(), 2u);
        // The counts were never filled in, and the refit must not create them.
        EXPECT_TRUE(model.nodeSampleCounts.empty());
    }
}
