// Sorting each feature once per fit: a node's orders after any sequence of splits, and training on
// them, against sorting the node's own copy of the feature and training on that copy.
#include "core/discretize/univariate_classification_discretizer.hpp"
#include "core/discretize/univariate_regression_discretizer.hpp"
#include "core/tree/feature_orders.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

using common::ThreadTeam;
using discretize::OrderedSamples;
using discretize::UnivariateClassificationDiscretizer;
using discretize::UnivariateRegressionDiscretizer;
using orvex::FeatureOrders;
using orvex::OrderSlots;
using orvex::SampleList;
using split::EntropySplitter;
using split::SquaredErrorSplitter;

namespace
{

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

/// Features with long runs of equal values (+0 and -0 among them), non-finite values and one
/// continuous feature; every sample but those of weight 0 is a root sample.
struct Fixture
{
    arma::Mat<float> X;
    arma::Row<float> weights;
    arma::Row<arma::uword> labels;
    arma::Row<float> targets;
    SampleList root;

    explicit Fixture(size_t n)
        : X(4, n), weights(n), labels(n), targets(n)
    {
        std::mt19937 rng(3);
        for (size_t s = 0; s < n; ++s)
        {
            X(0, s) = static_cast<float>(rng() % 4);
            X(1, s) = (rng() % 3 == 0) ? -0.0f : (rng() % 2 ? 0.0f : 1.5f);
            X(2, s) = std::ldexp(static_cast<float>(rng() % 1000), -7);
            X(3, s) = static_cast<float>(rng() % 5);
            if (rng() % 7 == 0)
                X(3, s) = (rng() % 2) ? kNaN : -kInf;
            weights(s) = (s % 11 == 5) ? 0.0f : 0.25f + static_cast<float>(rng() % 8) / 3.0f;
            labels(s) = rng() % 3;
            targets(s) = static_cast<float>(rng() % 100) / 7.0f;
            if (weights(s) > 0)
                root.push_back(s);
        }
    }
};

/// The order training gives the node's copy of feature f: finite samples by value, equal ones
/// by position in the list, then the non-finite ones by position.
std::vector<std::uint32_t> sortedCopy(const arma::Mat<float>& X, std::uint64_t f,
                                      const SampleList& list)
{
    std::vector<std::uint32_t> finite;
    std::vector<std::uint32_t> missing;
    for (const std::uint64_t s : list)
        (std::isfinite(X(f, s)) ? finite : missing).push_back(static_cast<std::uint32_t>(s));
    std::stable_sort(finite.begin(), finite.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return X(f, a) < X(f, b); });
    finite.insert(finite.end(), missing.begin(), missing.end());
    return finite;
}

std::vector<std::uint32_t> asVector(const OrderedSamples& order)
{
    std::vector<std::uint32_t> out(order.finite, order.finite + order.numFinite);
    out.insert(out.end(), order.missing, order.missing + order.numMissing);
    return out;
}

/// The node's samples dealt at random to `k` children, each list shuffled: a split may hand
/// its children their samples in any order.
std::vector<SampleList> randomChildren(const SampleList& node, size_t k, std::mt19937& rng)
{
    std::vector<SampleList> children(k);
    for (const std::uint64_t s : node)
        children[rng() % k].push_back(s);
    for (SampleList& child : children)
        std::shuffle(child.begin(), child.end(), rng);
    return children;
}

struct Node
{
    SampleList list;
    OrderSlots slots;
};

/// Visits every node of three levels of random splits, the root first.
template <typename Visit>
void forRandomTree(const Fixture& data, FeatureOrders& orders, Visit visit)
{
    std::mt19937 rng(9);
    std::vector<Node> level{{data.root, orders.root()}};
    for (int depth = 0; depth < 3; ++depth)
    {
        std::vector<Node> next;
        for (const Node& node : level)
        {
            visit(node);
            const std::vector<SampleList> children = randomChildren(node.list, 2 + depth, rng);
            const std::vector<OrderSlots> slots = orders.split(node.slots, children);
            for (size_t k = 0; k < children.size(); ++k)
                next.push_back({children[k], slots[k]});
        }
        level = std::move(next);
    }
    for (const Node& node : level)
        visit(node);
}

/// Node copy of X and the per-position rows a copy-trained discretizer reads.
template <typename Row>
Row gathered(const Row& perSample, const SampleList& list)
{
    Row out(list.size());
    for (size_t k = 0; k < list.size(); ++k)
        out(k) = perSample(list[k]);
    return out;
}

arma::Mat<float> columns(const arma::Mat<float>& X, const SampleList& list)
{
    arma::Mat<float> out(X.n_rows, list.size());
    for (size_t k = 0; k < list.size(); ++k)
        out.col(k) = X.col(list[k]);
    return out;
}

/// Every trained member of the two discretizers agrees. The copy's bins list their samples by
/// position in the node's list; training on the order lists none, and its bins are the order's
/// runs instead: the finite samples cut by the bins' counts, then the non-finite ones.
template <typename D>
void expectSameTraining(const D& onCopy, const D& onOrder, const SampleList& list,
                        const OrderedSamples& order)
{
    ASSERT_EQ(onCopy.trained, onOrder.trained);
    EXPECT_EQ(onCopy.featureIndex, onOrder.featureIndex);
    EXPECT_EQ(onCopy.numLeaves, onOrder.numLeaves);
    EXPECT_EQ(onCopy.thresholds, onOrder.thresholds);
    EXPECT_EQ(onCopy.binPredictions, onOrder.binPredictions);
    EXPECT_EQ(onCopy.leafStats, onOrder.leafStats);
    EXPECT_EQ(onCopy.leafNodeWeights, onOrder.leafNodeWeights);
    EXPECT_EQ(onCopy.leafSampleCounts, onOrder.leafSampleCounts);
    EXPECT_EQ(onCopy.missingStats, onOrder.missingStats);
    EXPECT_EQ(onCopy.missingWeight, onOrder.missingWeight);
    const size_t numBins = onCopy.inSampleDiscretizations.size();
    ASSERT_EQ(numBins, onOrder.inSampleDiscretizations.size());
    size_t runStart = 0;
    for (size_t bin = 0; bin < numBins; ++bin)
    {
        std::vector<size_t> samples;
        for (const size_t position : onCopy.inSampleDiscretizations[bin])
            samples.push_back(list.at(position));
        const bool missingBin = bin + 1 == numBins;
        const std::uint32_t* run = missingBin ? order.missing : order.finite + runStart;
        const size_t count = onOrder.leafSampleCounts.at(bin);
        ASSERT_LE(missingBin ? count : runStart + count,
                  missingBin ? order.numMissing : order.numFinite);
        EXPECT_EQ(samples, std::vector<size_t>(run, run + count)) << "bin " << bin;
        EXPECT_TRUE(onOrder.inSampleDiscretizations[bin].empty()) << "bin " << bin;
        runStart += count;
    }
}

} // namespace

TEST(FeatureOrders, EveryNodeHoldsTheOrderOfSortingItsOwnCopy)
{
    const Fixture data(700);
    ThreadTeam team(3);
    FeatureOrders orders(data.X, data.root, team);
    forRandomTree(data, orders, [&](const Node& node) {
        for (std::uint64_t f = 0; f < data.X.n_rows; ++f)
            ASSERT_EQ(asVector(orders.ordered(f, node.slots)), sortedCopy(data.X, f, node.list))
                << "feature " << f << ", node of " << node.list.size();
    });
}

TEST(FeatureOrders, TrainingOnTheOrdersEqualsTrainingOnTheNodesCopy)
{
    const Fixture data(600);
    ThreadTeam team(3);
    FeatureOrders orders(data.X, data.root, team);
    forRandomTree(data, orders, [&](const Node& node) {
        const arma::Mat<float> copy = columns(data.X, node.list);
        const arma::Row<float> w = gathered(data.weights, node.list);
        for (std::uint64_t f = 0; f < data.X.n_rows; ++f)
        {
            const OrderedSamples order = orders.ordered(f, node.slots);
            UnivariateClassificationDiscretizer<EntropySplitter> classesOnCopy, classesOnOrder;
            classesOnCopy.Train(copy, {f}, gathered(data.labels, node.list), 3, 2, 0.0, 3, 0, w);
            classesOnOrder.TrainOrdered(data.X, f, order, data.labels, 3, {2, 0.0, 3, 0},
                                        data.weights);
            expectSameTraining(classesOnCopy, classesOnOrder, node.list, order);

            UnivariateRegressionDiscretizer<SquaredErrorSplitter> targetsOnCopy, targetsOnOrder;
            targetsOnCopy.Train(copy, {f}, gathered(data.targets, node.list), 2, 0.0, 0, 4, w);
            targetsOnOrder.TrainOrdered(data.X, f, order, data.targets, {2, 0.0, 0, 4},
                                        data.weights);
            expectSameTraining(targetsOnCopy, targetsOnOrder, node.list, order);
        }
    });
}

TEST(FeatureOrders, KnownClassTotalsTrainTheSameBinsAsSummingThem)
{
    const Fixture data(500);
    arma::Row<float> whole(data.weights.n_elem); // exact sums in any order
    for (size_t s = 0; s < whole.n_elem; ++s)
        whole(s) = data.weights(s) > 0 ? static_cast<float>(1 + s % 3) : 0.0f;
    ThreadTeam team(2);
    FeatureOrders orders(data.X, data.root, team);
    forRandomTree(data, orders, [&](const Node& node) {
        std::vector<double> totals(3, 0.0);
        for (const std::uint64_t s : node.list)
            totals.at(data.labels(s)) += whole(s);
        for (std::uint64_t f = 0; f < data.X.n_rows; ++f)
        {
            const OrderedSamples order = orders.ordered(f, node.slots);
            UnivariateClassificationDiscretizer<EntropySplitter> summed, given;
            summed.TrainOrdered(data.X, f, order, data.labels, 3, {2, 0.0, 3, 0}, whole);
            given.TrainOrdered(data.X, f, order, data.labels, 3, {2, 0.0, 3, 0}, whole, totals);
            EXPECT_EQ(summed.thresholds, given.thresholds) << "feature " << f;
            EXPECT_EQ(summed.leafStats, given.leafStats) << "feature " << f;
            EXPECT_EQ(summed.leafNodeWeights, given.leafNodeWeights) << "feature " << f;
        }
    });
    UnivariateClassificationDiscretizer<EntropySplitter> d;
    EXPECT_THROW(d.TrainOrdered(data.X, 0, orders.ordered(0, orders.root()), data.labels, 3,
                                {2, 0.0, 3, 0}, whole, {1.0, 2.0}),
                 std::invalid_argument);
}

TEST(FeatureOrders, SplitRefusesChildrenThatDoNotHoldTheNode)
{
    const Fixture data(50);
    ThreadTeam team(3);
    FeatureOrders orders(data.X, data.root, team);
    SampleList fewer(data.root.begin(), data.root.end() - 1);
    EXPECT_THROW(orders.split(orders.root(), {fewer}), std::logic_error);
}
