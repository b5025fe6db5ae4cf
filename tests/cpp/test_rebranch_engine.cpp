// The refinement engine on hand-built trees: sample routing, care sets, routing scores, the
// routing-node refit with its tie rules, the sweep order and the tree-shape check.
#include "core/discretize/univariate_classification_discretizer.hpp"
#include "refine/candidate_threads.hpp"
#include "refine/rebranch_adapter.hpp"
#include "refine/routing_node_refit.hpp"
#include "refine/routing_objective.hpp"
#include "refine/sweep_driver.hpp"
#include "refine/training_memory.hpp"

#include "tests/cpp/test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <ostream>
#include <string>
#include <thread>
#include <utility>

using criteria::Criterion;
using discretize::UnivariateClassificationDiscretizer;
using discretize::UnivariateThresholds;
using orvex::ClassificationOrvexTreeModel;
using orvex::OrvexNode;
using orvex::OrvexTreeModel;
using orvex::RegressionOrvexTreeModel;
using split::EntropySplitter;
using split::GiniSplitter;

using namespace rebranch;

namespace
{

using Children = std::vector<std::vector<std::uint64_t>>;
using GiniDiscretizer = UnivariateClassificationDiscretizer<GiniSplitter>;

/// An Armadillo row as a std::vector, for comparisons that print their operands.
template <typename T>
std::vector<T> asVector(const arma::Row<T>& row)
{
    return arma::conv_to<std::vector<T>>::from(row);
}

/// A discretizer whose regular bins are cut exactly at `cuts` (ascending, more than 1 apart).
std::shared_ptr<GiniDiscretizer> cutDiscretizer(const std::vector<float>& cuts)
{
    std::vector<float> values;
    std::vector<arma::uword> labels;
    for (size_t k = 0; k < cuts.size(); ++k)
    {
        values.insert(values.end(), {cuts[k] - 0.5f, cuts[k] + 0.5f});
        labels.insert(labels.end(), {k, k + 1});
    }
    auto d = std::make_shared<GiniDiscretizer>();
    d->Train(arma::Mat<float>(arma::Row<float>(values)), arma::Col<arma::uword>{0},
             arma::Row<arma::uword>(labels), cuts.size() + 1, 1, 1e-7, 0, 0, {});
    return d;
}

/// Routes `node` on `feature`: regular bin b (cut at `cuts`) and the missing bin go to binMap[b].
void route(OrvexTreeModel& model, std::uint64_t node, std::uint64_t feature,
           const std::vector<float>& cuts, std::vector<std::uint64_t> binMap)
{
    installRouting(model.nodes.at(node), feature, cutDiscretizer(cuts), std::move(binMap),
                   model.children.at(node).size());
}

void shape(OrvexTreeModel& model, const Children& children)
{
    model.children = children;
    model.nodes.assign(children.size(), OrvexNode{});
    for (size_t i = 0; i < children.size(); ++i)
        model.nodes[i].isLeaf = children[i].empty();
    model.fitted = true;
}

/// The training arrays of one test; X is features x samples.
struct Data
{
    arma::Mat<float> X;
    arma::Row<arma::uword> labels;
    arma::Row<float> targets;
    arma::Row<float> weights;
};

Data oneFeature(const std::vector<float>& x, const std::vector<arma::uword>& labels)
{
    Data data;
    data.X = arma::Mat<float>(arma::Row<float>(x));
    data.labels = arma::Row<arma::uword>(labels);
    data.weights.ones(x.size());
    return data;
}

/// A stump routed at x0 <= 0 (child 0) / x0 > 0 (child 1, also the missing bin), whose leaves
/// predict the given classes out of numClasses.
ClassificationOrvexTreeModel stump(arma::uword left, arma::uword right, size_t numClasses = 2)
{
    ClassificationOrvexTreeModel model;
    shape(model, {{1, 2}, {}, {}});
    model.numClasses = numClasses;
    model.nodeClassWeights.assign(3, std::vector<double>(numClasses, 0.0));
    model.nodeClassWeights[1][left] = 1.0;
    model.nodeClassWeights[2][right] = 1.0;
    route(model, 0, 0, {0.0f}, {0, 1, 1});
    return model;
}

} // namespace

// ---- sample routing ----

TEST(SampleRouting, SwappedBinMapSendsBinZeroToTheSecondChild)
{
    ClassificationOrvexTreeModel model = stump(0, 1);
    model.nodes[0].binToPartition = {1, 0, 0};
    const Data data = oneFeature({-1, 2, kNaN, -3}, {0, 0, 0, 0});
    const NodeSamples samples = computeNodeSamples(model.nodes, model.children, 0, data.X);
    EXPECT_EQ(samples, (NodeSamples{{0, 1, 2, 3}, {1, 2}, {0, 3}}));
}

TEST(SampleRouting, LeafRootOrNoSamplesRouteNothing)
{
    ClassificationOrvexTreeModel model;
    shape(model, {{}, {}});
    const Data data = oneFeature({1, 2}, {0, 0});
    EXPECT_EQ(computeNodeSamples(model.nodes, model.children, 0, data.X),
              (NodeSamples{{0, 1}, {}}));
    // No sample reaches the broken root, so its missing routing is never asked.
    ClassificationOrvexTreeModel broken;
    shape(broken, {{1, 2}, {}, {}});
    EXPECT_EQ(computeNodeSamples(broken.nodes, broken.children, 0, arma::Mat<float>(1, 0)),
              (NodeSamples{{}, {}, {}}));
}

TEST(SampleRouting, WalkStartsAtAnyNodeOfADeeperTree)
{
    ClassificationOrvexTreeModel model;
    shape(model, {{1, 2}, {3, 4}, {}, {}, {}});
    route(model, 0, 0, {0.0f}, {0, 1, 0});
    route(model, 1, 1, {5.0f}, {0, 1, 0});
    model.numClasses = 2;
    ClassificationRebranchAdapter adapter(&model, nullptr, nullptr, nullptr);
    Data data;
    data.X = {{1.0f, -1.0f}, {9.0f, 9.0f}}; // sample 0: x0 = 1, x1 = 9; sample 1: x0 = -1
    adapter.features = &data.X;
    EXPECT_EQ(walkToLeaf(adapter, 0, 0), 2u);
    EXPECT_EQ(walkToLeaf(adapter, 0, 1), 4u);
    EXPECT_EQ(walkToLeaf(adapter, 1, 0), 4u); // dropped into node 1's subtree whatever x0 says
    EXPECT_EQ(walkToLeaf(adapter, 3, 0), 3u);
}

TEST(SampleRouting, ReroutingAChangedSubtreeGivesTheListsOfAFullDistribution)
{
    ClassificationOrvexTreeModel model;
    shape(model, {{1, 2}, {3, 4}, {}, {}, {}});
    route(model, 0, 0, {0.0f}, {0, 1, 0});
    route(model, 1, 1, {0.0f}, {0, 1, 0});
    Data data;
    data.X = {{-1, -1, -1, 1}, {-1, 1, 2, 0}};
    NodeSamples samples = computeNodeSamples(model.nodes, model.children, 0, data.X);
    ASSERT_EQ(samples[3], (std::vector<std::uint64_t>{0}));
    route(model, 1, 1, {1.5f}, {1, 0, 0});
    EXPECT_EQ(rerouteSubtree(model.nodes, model.children, 1, data.X, samples),
              (std::vector<std::uint64_t>{3, 4}));
    EXPECT_EQ(samples, computeNodeSamples(model.nodes, model.children, 0, data.X));
    EXPECT_EQ(samples[4], (std::vector<std::uint64_t>{0, 1}));
}

TEST(SampleRouting, BrokenRoutingsAreReportedWhenASampleReachesThem)
{
    ClassificationOrvexTreeModel model = stump(0, 1);
    ClassificationRebranchAdapter adapter(&model, nullptr, nullptr, nullptr);
    const Data data = oneFeature({-1, 2}, {0, 0});
    adapter.features = &data.X;
    const auto distribute = [&] {
        computeNodeSamples(model.nodes, model.children, 0, data.X);
    };

    model.nodes[0].binToPartition = {0, 2, 0}; // bin 1 (x > 0) past the two children
    EXPECT_EQ(messageOf(distribute), "rebranch::computeNodeSamples: routed partition out of range");
    EXPECT_EQ(messageOf([&] { walkToLeaf(adapter, 0, 1); }),
              "rebranch::walkToLeaf: routed partition out of range");
    EXPECT_EQ(walkToLeaf(adapter, 0, 0), 1u); // sample 0 never meets the broken bin

    model.nodes[0].routingFeatures.clear();
    EXPECT_EQ(messageOf(distribute), "routingFeatures is empty");
}

// ---- care sets ----

TEST(CareSet, ClassificationRewardsEveryCorrectChildInFullAndGroupsLeavesOfOneClass)
{
    // Three children predicting classes 0, 0 and 1; labels 0, 1, 2, 0 with weights 1, 2, 4, 8.
    ClassificationOrvexTreeModel model;
    shape(model, {{1, 2, 3}, {}, {}, {}});
    model.numClasses = 3;
    model.nodeClassWeights = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {0, 3, 1}};
    Data data = oneFeature({10, 20, 30, 40}, {0, 1, 2, 0});
    data.weights = {1, 2, 4, 8};
    ClassificationRebranchAdapter adapter(&model, &data.X, &data.labels, &data.weights);

    const CareSet care = adapter.buildCareSet({0, 1, 2, 3}, model.children[0]);
    // Sample 2 (class 2) is predicted by no child and does not care.
    EXPECT_EQ(care.samples, (std::vector<std::uint64_t>{0, 1, 3}));
    // Two correct children earn 1 each: a routing scores the correct predictions it makes.
    EXPECT_EQ(care.numPartitions, 3u);
    // The rewards are binary, read from the targets rather than held per child.
    EXPECT_TRUE(care.rewards.empty());
    std::vector<double> rewards;
    for (std::uint64_t i = 0; i < 3; ++i)
        for (std::uint64_t j = 0; j < 3; ++j)
            rewards.push_back(care.reward(i, j));
    EXPECT_EQ(rewards, (std::vector<double>{1, 1, 0, 0, 0, 1, 1, 1, 0}));
    EXPECT_EQ(care.weights, (std::vector<double>{1, 2, 8}));
    // The two leaves predicting class 0 are rewarded alike, so each sample has one column for
    // them: its group.
    EXPECT_EQ(care.groups.groupOf, (std::vector<std::uint64_t>{0, 0, 1}));
    EXPECT_EQ(asVector(care.trainLabels), (std::vector<arma::uword>{0, 1, 0}));
    EXPECT_TRUE(arma::approx_equal(care.trainWeights, arma::Row<float>{1, 2, 8}, "absdiff", 0.0f));
    EXPECT_EQ(care.columnStarts, (std::vector<std::uint64_t>{0, 1, 2, 3}));
    EXPECT_TRUE(arma::approx_equal(trainingRow(care, data.X, 0), arma::Mat<float>{{10, 20, 40}},
                                   "absdiff", 0.0f));
    // Partition totals 9, 9, 2: the first largest wins.
    EXPECT_EQ(care.bestConstantPartition, 0u);
}

/// Two levels below the root, leaves predicting 0, 1, 1, 0, every node routed at 0 on its own
/// feature.
ClassificationOrvexTreeModel twoLevelsPredicting0110()
{
    ClassificationOrvexTreeModel model;
    shape(model, {{1, 2}, {3, 4}, {5, 6}, {}, {}, {}, {}});
    model.numClasses = 2;
    model.nodeClassWeights = {{1, 1}, {1, 1}, {1, 1}, {2, 1}, {1, 2}, {1, 2}, {2, 1}};
    for (std::uint64_t node = 0; node < 3; ++node)
        route(model, node, node, {0.0f}, {0, 1, 0});
    return model;
}

/// n samples on three features with values from -5 to 5 and labels mixed over them.
Data mixedSamples(arma::uword n)
{
    Data data;
    data.X.set_size(3, n);
    data.labels.set_size(n);
    for (arma::uword s = 0; s < n; ++s)
    {
        for (arma::uword f = 0; f < 3; ++f)
            data.X(f, s) = static_cast<float>((s * (f + 3) * 7) % 11) - 5.0f;
        data.labels(s) = (s * 5) % 3 == 0 ? 1 : 0;
    }
    data.weights.ones(n);
    return data;
}

TEST(CareSet, KnownLeavesGiveTheCareSetOfFullWalks)
{
    ClassificationOrvexTreeModel model = twoLevelsPredicting0110();
    const Data data = mixedSamples(40);
    ClassificationRebranchAdapter adapter(&model, &data.X, &data.labels, &data.weights);
    const NodeSamples samples = computeNodeSamples(model.nodes, model.children, 0, data.X);
    const SampleLeaves known(model.nodes, model.children, samples, 40);
    for (const std::uint64_t node : {0, 1, 2})
    {
        const CareSet walked = adapter.buildCareSet(samples[node], model.children[node]);
        const CareSet read = adapter.buildCareSet(samples[node], model.children[node], &known);
        ASSERT_FALSE(walked.samples.empty()) << node;
        EXPECT_EQ(read.samples, walked.samples) << node;
        EXPECT_EQ(read.columnStarts, walked.columnStarts) << node;
        EXPECT_EQ(asVector(read.trainLabels), asVector(walked.trainLabels)) << node;
    }
    EXPECT_EQ(messageOf([&] { known.childHolding(model.children[2], samples[1].front()); }),
              "SampleLeaves::childHolding: the sample's leaf is in no child");
}

TEST(CareSet, BlocksWalkedOnThreadsGiveTheCareSetOfOneWalk)
{
    // 3000 samples at the root: enough for blocks on every thread count tried.
    ClassificationOrvexTreeModel model = twoLevelsPredicting0110();
    Data data = mixedSamples(3000);
    for (arma::uword s = 0; s < 3000; s += 7)
        data.weights(s) = 2.5f;
    const NodeSamples samples = computeNodeSamples(model.nodes, model.children, 0, data.X);
    const SampleLeaves known(model.nodes, model.children, samples, 3000);
    const auto careSetOn = [&](std::uint64_t threads) {
        ClassificationRebranchAdapter adapter(&model, &data.X, &data.labels, &data.weights,
                                              threads);
        return adapter.buildCareSet(samples[0], model.children[0], &known);
    };
    const CareSet oneWalk = careSetOn(1);
    ASSERT_GT(oneWalk.samples.size(), 500u);
    for (const std::uint64_t threads : {2, 3, 8})
    {
        const CareSet blocks = careSetOn(threads);
        EXPECT_EQ(blocks.samples, oneWalk.samples) << threads << " threads";
        EXPECT_EQ(blocks.rewards, oneWalk.rewards) << threads << " threads";
        EXPECT_EQ(blocks.weights, oneWalk.weights) << threads << " threads";
        EXPECT_EQ(asVector(blocks.trainLabels), asVector(oneWalk.trainLabels)) << threads;
        EXPECT_EQ(asVector(blocks.trainWeights), asVector(oneWalk.trainWeights)) << threads;
        EXPECT_EQ(blocks.columnStarts, oneWalk.columnStarts) << threads << " threads";
        EXPECT_EQ(blocks.bestConstantPartition, oneWalk.bestConstantPartition) << threads;
    }
    // A broken routing below the node is reported whichever block meets it.
    model.nodes[1].binToPartition = {0, 5, 0};
    for (const std::uint64_t threads : {1, 3})
        EXPECT_EQ(messageOf([&] { careSetOn(threads); }),
                  "rebranch::walkToLeaf: routed partition out of range")
            << threads << " threads";
}

TEST(CareSet, AllChildrenCorrectDoesNotCare)
{
    ClassificationOrvexTreeModel model = stump(1, 1);
    const Data data = oneFeature({-1, 1}, {1, 1});
    ClassificationRebranchAdapter adapter(&model, &data.X, &data.labels, &data.weights);
    EXPECT_TRUE(adapter.buildCareSet({0, 1}, model.children[0]).samples.empty());
}

TEST(CareSet, RegressionTargetsEveryChildClearlyBetterThanTheWorst)
{
    for (const Criterion criterion : {Criterion::SquaredError, Criterion::AbsoluteError})
    {
        // Errors 0.1, 0.2, 2.0 (squared 0.01, 0.04, 4.0): the first two children are targets.
        RegressionOrvexTreeModel model;
        shape(model, {{1, 2, 3}, {}, {}, {}});
        model.splitCriterion = criterion;
        model.nodeValues = {0.0, 0.1, 0.2, 2.0};
        Data data = oneFeature({5}, {0});
        data.targets = {0.0f};
        RegressionRebranchAdapter adapter(&model, &data.X, &data.targets, &data.weights);
        EXPECT_EQ(adapter.routingCriterion(), Criterion::Gini);

        const CareSet care = adapter.buildCareSet({0}, model.children[0]);
        ASSERT_EQ(care.samples.size(), 1u) << "criterion " << static_cast<std::int32_t>(criterion);
        const double expectedFirst = criterion == Criterion::SquaredError ? -0.1 * 0.1 : -0.1;
        EXPECT_EQ(care.rewards.at(0), expectedFirst);
        // The two targets are left out of the same (no) samples, so they share a column.
        EXPECT_EQ(care.groups.groupOf, (std::vector<std::uint64_t>{0, 0, 1}));
        EXPECT_EQ(asVector(care.trainLabels), (std::vector<arma::uword>{0}))
            << "criterion " << static_cast<std::int32_t>(criterion);
    }
}

TEST(CareSet, WideRegressionNodeTeachesEveryChildButTheWorstInAFewColumns)
{
    // 40 leaves valued 0..38, the last two alike: a sample's worst leaves are those of extreme
    // value, both ends at the midpoint 19, and the tied pair together.
    const std::uint64_t numChildren = 40;
    Children tree(numChildren + 1);
    for (std::uint64_t j = 1; j <= numChildren; ++j)
        tree[0].push_back(j);
    RegressionOrvexTreeModel model;
    shape(model, tree);
    model.splitCriterion = Criterion::SquaredError;
    model.nodeValues = {0.0};
    for (std::uint64_t j = 0; j < numChildren; ++j)
        model.nodeValues.push_back(static_cast<double>(std::min<std::uint64_t>(j, 38)));
    const std::vector<float> ys = {-3.0f, 5.5f, 19.0f, 19.25f, 40.0f, 38.0f};
    Data data = oneFeature(std::vector<float>(ys.size(), 1.0f),
                           std::vector<arma::uword>(ys.size(), 0));
    data.targets = arma::Row<float>(ys);
    RegressionRebranchAdapter adapter(&model, &data.X, &data.targets, &data.weights);
    std::vector<std::uint64_t> samples(ys.size());
    for (std::uint64_t s = 0; s < ys.size(); ++s)
        samples[s] = s;

    const CareSet care = adapter.buildCareSet(samples, model.children[0]);
    ASSERT_EQ(care.samples, samples);
    EXPECT_TRUE(care.rewards.empty());
    EXPECT_LE(care.groups.numGroups(), 4u);
    for (std::uint64_t i = 0; i < ys.size(); ++i)
    {
        std::vector<double> rewards;
        for (std::uint64_t j = 0; j < numChildren; ++j)
        {
            const double d = model.nodeValues[j + 1] - static_cast<double>(ys[i]);
            rewards.push_back(-(d * d));
        }
        const double lo = *std::min_element(rewards.begin(), rewards.end());
        const double hi = *std::max_element(rewards.begin(), rewards.end());
        std::vector<std::uint64_t> expected;
        for (std::uint64_t j = 0; j < numChildren; ++j)
        {
            EXPECT_EQ(care.reward(i, j), rewards[j]) << "sample " << i << ", child " << j;
            if (rewards[j] - lo > (std::fabs(hi) + 1.0) * kCareTolerance)
                expected.push_back(j);
        }
        // The partitions of the sample's columns' groups, in increasing order.
        std::vector<std::uint64_t> taught;
        for (std::uint64_t c = care.columnStarts.at(i); c < care.columnStarts.at(i + 1); ++c)
            for (std::uint64_t j = 0; j < numChildren; ++j)
                if (care.groups.groupOf.at(j) == care.trainLabels(c))
                    taught.push_back(j);
        std::sort(taught.begin(), taught.end());
        EXPECT_EQ(taught, expected) << "sample " << i;
    }
}

// ---- training memory ----

TEST(TrainingMemory, TrainingsBeyondTheFreeMemoryRaiseBadAllocAndSmallOnesAllRun)
{
    CareSet small;
    small.samples = {0, 1};
    small.numPartitions = 3;
    small.groups = PartitionGroups::singletons(3);
    small.trainLabels = {0, 1, 2};
    EXPECT_EQ(trainingsThatFit(trainingBytes(small), 8), 8u);
    EXPECT_NO_THROW(requireAvailable(careColumnBytes(small.trainLabels.n_elem)));

    // Bins of a few statistics rows each over 2^40 groups: more than any machine has free.
    EXPECT_THROW(trainingsThatFit(trainingBytes(2, 3, std::uint64_t{1} << 40), 1), std::bad_alloc);
    EXPECT_THROW(requireAvailable(careColumnBytes(std::uint64_t{1} << 60)), std::bad_alloc);
}

// ---- routing scores ----

TEST(RoutingObjective, CandidateIsScoredWhereItsInstalledRoutingSendsEachSample)
{
    // Neighbouring floats whose midpoint, the cut, narrows to the upper one (its mantissa is
    // even), while the installed routing compares in double and sends that value right.
    const float below = 2.0f + 0x1p-22f;
    const float above = 2.0f + 0x1p-21f;
    Data data = oneFeature({below, above, kNaN}, {0, 1, 0});
    CareSet care;
    care.samples = {0, 1, 2};
    care.numPartitions = 2;
    care.rewards = {1, 0, 0, 1, 0, 1};
    care.weights = {1, 1, 1};
    care.bestConstantPartition = 1;
    care.groups = PartitionGroups::singletons(2);
    care.columnStarts = {0, 1, 2, 3};
    care.trainLabels = {0, 1, 0};
    care.trainWeights = {1, 1, 1};
    const GroupedBins bins = growGroupedBins(Criterion::Gini, care, data.X, 0, {}, 0);
    ASSERT_EQ(static_cast<float>(bins.thresholds.front()), above);
    const RoutingObjective objective(care, data.X,
                                     penaltyWeightUnit(data.weights, data.X.n_cols), 0.0);
    const CandidateRouting scored = objective.candidateScore(bins);
    // The NaN sample goes to the missing bin, which maps to partition 0 like the installed
    // routing, not to bestConstantPartition.
    EXPECT_EQ(scored.binMap, (std::vector<std::uint64_t>{0, 1, 0}));
    EXPECT_DOUBLE_EQ(scored.score, 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(objective.constantScore(), 2.0 / 3.0);
}

TEST(RoutingObjective, CandidateWithoutBinsScoresMinusInfinityAndIsNeverLaidOut)
{
    Data data = oneFeature({kNaN}, {0});
    CareSet care;
    care.samples = {0};
    care.numPartitions = 2;
    care.rewards = {1, 0};
    care.weights = {1};
    care.groups = PartitionGroups::singletons(2);
    care.columnStarts = {0, 1};
    care.trainLabels = {0};
    care.trainWeights = {1};
    const RoutingObjective objective(care, data.X,
                                     penaltyWeightUnit(data.weights, data.X.n_cols), 0.0);
    const GroupedBins nothingFinite = growGroupedBins(Criterion::Gini, care, data.X, 0, {}, 0);
    EXPECT_EQ(objective.candidateScore(nothingFinite).score,
              -std::numeric_limits<double>::infinity());
    EXPECT_EQ(messageOf([&] { expandedDiscretizer(Criterion::Gini, nothingFinite, care.groups); }),
              "expandedDiscretizer: the bins were never grown");
}

TEST(RoutingObjective, RewardsMustCoverEveryPartitionASampleIsSentTo)
{
    const Data data = oneFeature({-1, 1}, {0, 0});
    CareSet care;
    care.samples = {0, 1};
    care.weights = {1, 1};
    care.numPartitions = 2;
    care.rewards = {1, 0, 1};
    EXPECT_EQ(messageOf([&] { RoutingObjective(care, data.X, 2.0, 0.0); }),
              "RoutingObjective: every care sample needs one reward per partition");
    // One reward each, but the stump sends sample 1 to partition 1.
    care.numPartitions = 1;
    care.rewards = {1, 1};
    const RoutingObjective objective(care, data.X, 2.0, 0.0);
    EXPECT_EQ(messageOf([&] { objective.currentScore(stump(0, 1).nodes[0]); }),
              "RoutingObjective: partition beyond the care sample's rewards");
}

TEST(RoutingObjective, ZeroWeightsFallBackToCountsInThePenalty)
{
    Data data = oneFeature({-1, 1, 2, 3}, {0, 0, 0, 0});
    data.weights.zeros();
    CareSet care;
    care.samples = {0, 1};
    care.numPartitions = 2;
    care.rewards = {1, 0, 1, 0};
    care.weights = {0, 0};
    const RoutingObjective objective(care, data.X,
                                     penaltyWeightUnit(data.weights, data.X.n_cols), 0.5);
    EXPECT_EQ(objective.totalSampleWeight, 4.0);
    EXPECT_EQ(objective.careWeight, 2.0);
    ClassificationOrvexTreeModel model = stump(0, 1);
    // Zero reward sum, and a penalty of 0.5 * 4 / 2 for the present routing only.
    EXPECT_DOUBLE_EQ(objective.currentScore(model.nodes[0]), -1.0);
    EXPECT_DOUBLE_EQ(objective.constantScore(), 0.0);
}

// ---- routing-node refit ----

struct RefitCase
{
    const char* name;
    float currentCut;
    double lambda;
    bool changed;
    std::vector<std::uint64_t> binToPartition; ///< after the refit

    /// Names the case; without it the test framework would dump the raw bytes, padding included.
    friend void PrintTo(const RefitCase& c, std::ostream* os) { *os << c.name; }
};

class RoutingNodeRefit : public ::testing::TestWithParam<RefitCase>
{
};

// Samples -2, -1 of class 0 and 1, 2 of class 1 on a stump whose leaves predict 0 and 1.
TEST_P(RoutingNodeRefit, CandidateMustBeatBothAndTheConstantWinsTies)
{
    const RefitCase& c = GetParam();
    ClassificationOrvexTreeModel model = stump(0, 1);
    route(model, 0, 0, {c.currentCut}, {0, 1, 1});
    const Data data = oneFeature({-2, -1, 1, 2}, {0, 0, 1, 1});
    ClassificationRebranchAdapter adapter(&model, &data.X, &data.labels, &data.weights);
    const NodeSamples samples = computeNodeSamples(model.nodes, model.children, 0, data.X);

    EXPECT_EQ(adapter.refitRoutingNode(samples, 0, c.lambda), c.changed);
    EXPECT_EQ(model.nodes[0].binToPartition, c.binToPartition);
    EXPECT_EQ(model.nodes[0].routingFeatures, (std::vector<std::uint64_t>{0}));
    EXPECT_EQ(model.nodes[0].numPartitions, 2u);
}

// With the cut at 5 every sample goes to child 0: present and constant routings score 0.5 and
// the split at 0 scores 1 - lambda.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoutingNodeRefit,
    ::testing::Values(RefitCase{"perfect_present_routing_kept", 0.0f, 0.0, false, {0, 1, 1}},
                      RefitCase{"split_beats_both", 5.0f, 0.0, true, {0, 1, 0}},
                      RefitCase{"split_still_beats_both_under_penalty", 5.0f, 0.4, true, {0, 1, 0}},
                      RefitCase{"constant_wins_a_tie_with_the_split", 5.0f, 0.5, true, {0, 0}},
                      RefitCase{"constant_wins_when_penalty_is_larger", 5.0f, 0.6, true, {0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RoutingNodeRefitKinds, ClassificationGrowsWithItsCriterionRegressionAlwaysWithGini)
{
    // The split at 0 wins on samples -2, -1 | 1, 2 in both trees (cut at 5 to start with).
    Data data = oneFeature({-2, -1, 1, 2}, {0, 0, 1, 1});
    data.targets = {0.0f, 0.0f, 1.0f, 1.0f};

    ClassificationOrvexTreeModel classification = stump(0, 1);
    classification.splitCriterion = Criterion::Entropy;
    route(classification, 0, 0, {5.0f}, {0, 1, 1});
    ClassificationRebranchAdapter byClass(&classification, &data.X, &data.labels, &data.weights);
    ASSERT_TRUE(byClass.refitRoutingNode(
        computeNodeSamples(classification.nodes, classification.children, 0, data.X), 0, 0.0));
    EXPECT_NE(dynamic_cast<UnivariateClassificationDiscretizer<EntropySplitter>*>(
                  classification.nodes[0].innerDiscretizer.get()),
              nullptr);

    RegressionOrvexTreeModel regression;
    shape(regression, {{1, 2}, {}, {}});
    regression.splitCriterion = Criterion::AbsoluteError;
    regression.nodeValues = {0.5, 0.0, 1.0};
    route(regression, 0, 0, {5.0f}, {0, 1, 1});
    RegressionRebranchAdapter byValue(&regression, &data.X, &data.targets, &data.weights);
    ASSERT_TRUE(byValue.refitRoutingNode(
        computeNodeSamples(regression.nodes, regression.children, 0, data.X), 0, 0.0));
    EXPECT_NE(dynamic_cast<GiniDiscretizer*>(regression.nodes[0].innerDiscretizer.get()), nullptr);
    EXPECT_EQ(regression.nodes[0].binToPartition, (std::vector<std::uint64_t>{0, 1, 0}));
}

TEST(RoutingNodeRefitTies, PresentRoutingEqualToTheConstantIsReplacedByIt)
{
    // Only samples on the left care (class 0); the class-2 sample on the right cares for no child.
    ClassificationOrvexTreeModel model = stump(0, 1, 3);
    const Data data = oneFeature({-1, -2, 1}, {0, 0, 2});
    ClassificationRebranchAdapter adapter(&model, &data.X, &data.labels, &data.weights);
    const NodeSamples samples = computeNodeSamples(model.nodes, model.children, 0, data.X);
    ASSERT_TRUE(adapter.refitRoutingNode(samples, 0, 0.0));
    EXPECT_EQ(model.nodes[0].binToPartition, (std::vector<std::uint64_t>{0, 0}));
    EXPECT_EQ(computeNodeSamples(model.nodes, model.children, 0, data.X)[1],
              (std::vector<std::uint64_t>{0, 1, 2}));
}

TEST(RoutingNodeRefitTies, NoCareSampleOrSingleChildLeavesTheNodeAlone)
{
    ClassificationOrvexTreeModel model = stump(0, 0);
    const auto before = model.nodes[0].innerDiscretizer;
    const Data data = oneFeature({-1, 1}, {1, 1});
    ClassificationRebranchAdapter adapter(&model, &data.X, &data.labels, &data.weights);
    const NodeSamples samples = computeNodeSamples(model.nodes, model.children, 0, data.X);
    EXPECT_FALSE(adapter.refitRoutingNode(samples, 0, 0.0));
    EXPECT_EQ(model.nodes[0].innerDiscretizer, before);

    ClassificationOrvexTreeModel single;
    shape(single, {{1}, {}});
    single.numClasses = 2;
    single.nodeClassWeights = {{1, 0}, {1, 0}};
    route(single, 0, 0, {0.0f}, {0, 0, 0});
    ClassificationRebranchAdapter singleAdapter(&single, &data.X, &data.labels, &data.weights);
    EXPECT_FALSE(singleAdapter.refitRoutingNode({{0, 1}, {0, 1}}, 0, 0.0));
}

TEST(ConstantRouting, RoutesEverySampleEvenWithoutAFiniteValueOfFeatureZero)
{
    // Feature 0 is NaN everywhere; feature 1 is finite but the constant routing wins.
    ClassificationOrvexTreeModel model = stump(0, 1);
    route(model, 0, 1, {0.0f}, {0, 1, 1});
    Data data;
    data.X = {{kNaN, kNaN, kNaN}, {-1.0f, 1.0f, 2.0f}};
    data.labels = {0, 0, 0};
    data.weights.ones(3);
    ClassificationRebranchAdapter adapter(&model, &data.X, &data.labels, &data.weights);
    NodeSamples samples = computeNodeSamples(model.nodes, model.children, 0, data.X);
    ASSERT_TRUE(adapter.refitRoutingNode(samples, 0, 0.0));

    const OrvexNode& root = model.nodes[0];
    EXPECT_EQ(root.routingFeatures, (std::vector<std::uint64_t>{0}));
    EXPECT_EQ(root.binToPartition, (std::vector<std::uint64_t>{0, 0}));
    ASSERT_EQ(root.innerDiscretizer->trained, 1);
    EXPECT_EQ(root.innerDiscretizer->getNumLeaves(), 1u);
    samples = computeNodeSamples(model.nodes, model.children, 0, data.X);
    EXPECT_EQ(samples[1], (std::vector<std::uint64_t>{0, 1, 2}));
    EXPECT_EQ(root.routeToPartition({3.5f}), 0u);
}

TEST(CandidateSearch, AnyThreadCountPicksTheFirstBestFeature)
{
    // 20000 caring samples: feature 0 is noise, features 1 and 2 are the same informative
    // values, so the tie between them must go to feature 1 however the features are split.
    const size_t n = 20000;
    Data data;
    data.X.set_size(3, n);
    data.labels.set_size(n);
    for (size_t s = 0; s < n; ++s)
    {
        const float signal = static_cast<float>(s % 1000) - 500.0f;
        data.X(0, s) = static_cast<float>((s * 7919) % 997);
        data.X(1, s) = signal;
        data.X(2, s) = signal;
        data.labels(s) = signal > 100.0f ? 1 : 0;
    }
    data.weights.ones(n);
    for (const std::uint64_t threads : {1, 2, 3})
    {
        ClassificationOrvexTreeModel model = stump(0, 1);
        route(model, 0, 0, {5000.0f}, {0, 1, 1});
        ClassificationRebranchAdapter adapter(&model, &data.X, &data.labels, &data.weights,
                                              threads);
        const NodeSamples samples = computeNodeSamples(model.nodes, model.children, 0, data.X);
        ASSERT_TRUE(adapter.refitRoutingNode(samples, 0, 0.0)) << threads << " threads";
        EXPECT_EQ(model.nodes[0].routingFeatures, (std::vector<std::uint64_t>{1}));
        const auto& thresholds =
            dynamic_cast<const UnivariateThresholds&>(*model.nodes[0].innerDiscretizer)
                .getThresholds();
        EXPECT_EQ(thresholds, (std::vector<double>{100.5, kInf})) << threads << " threads";
    }
}

TEST(CandidateThreads, TheVariableSetsTheDefaultCountOnlyWhenItIsAPositiveInteger)
{
    const std::uint64_t machine = std::max(std::thread::hardware_concurrency(), 1u);
    const std::vector<std::pair<const char*, std::uint64_t>> cases = {
        {"3", 3}, {"1", 1}, {"0", machine}, {"-2", machine}, {"2x", machine}, {"", machine}};
    for (const auto& [text, expected] : cases)
    {
        ASSERT_EQ(setenv(kThreadsVariable, text, 1), 0);
        EXPECT_EQ(candidateThreadCount(), expected) << "'" << text << "'";
    }
    unsetenv(kThreadsVariable);
    EXPECT_EQ(candidateThreadCount(), machine);
    ClassificationOrvexTreeModel model = stump(0, 1);
    EXPECT_EQ(
        messageOf([&] { ClassificationRebranchAdapter(&model, nullptr, nullptr, nullptr, 0); }),
        "Rebranch: the thread count must be at least 1");
}

// ---- sweep driver ----

/// Records which node each care set was built for, identified by its children list.
class RecordingAdapter : public ClassificationRebranchAdapter
{
  public:
    using ClassificationRebranchAdapter::ClassificationRebranchAdapter;
    CareSet buildCareSet(const std::vector<std::uint64_t>& samples,
                         const std::vector<std::uint64_t>& children,
                         const SampleLeaves* known) const override
    {
        visited.push_back(children.front() == 1 ? 0 : children.front() == 3 ? 1 : 2);
        return ClassificationRebranchAdapter::buildCareSet(samples, children, known);
    }
    mutable std::vector<int> visited;
};

/// Root 0 with inner children 1 (leaves 3, 4) and 2 (leaves 5, 6), every node routed at 0 on its
/// own feature; all leaves predict class 0 and every label is 0, so no node cares.
ClassificationOrvexTreeModel twoLevels()
{
    ClassificationOrvexTreeModel model;
    shape(model, {{1, 2}, {3, 4}, {5, 6}, {}, {}, {}, {}});
    model.numClasses = 2;
    model.nodeClassWeights.assign(7, {5.0, 1.0});
    for (std::uint64_t node = 0; node < 3; ++node)
        route(model, node, node, {0.0f}, {0, 1, 0});
    return model;
}

TEST(SweepDriver, SecondChildSubtreeIsRefitFirstAndTheRootLast)
{
    ClassificationOrvexTreeModel model = twoLevels();
    Data data;
    data.X = {{-1, -1, 1, 1}, {-1, 1, -1, 1}, {-1, 1, -1, 1}};
    data.labels = {0, 0, 0, 0};
    data.weights.ones(4);
    RecordingAdapter adapter(&model, &data.X, &data.labels, &data.weights);
    adapter.refine(5, 0.0);
    // Nothing cares, so nothing changes: one sweep, leaf statistics untouched.
    EXPECT_EQ(adapter.visited, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(model.nodeClassWeights[3], (std::vector<double>{5.0, 1.0}));

    adapter.visited.clear();
    adapter.refine(0, 0.0);
    EXPECT_TRUE(adapter.visited.empty());
}

TEST(SweepDriver, ReinstallingTheSameRoutingIsNoChangeSoSweepsStop)
{
    // One value, so no split; the emptied second leaf predicts class 0 after every refit and the
    // class-0 sample keeps caring, so the constant routing ties with itself in every sweep. The
    // first sweep installs it and refits the leaves, the second re-installs it unchanged.
    for (const std::uint64_t n_runs : {2, 3, 1000})
    {
        ClassificationOrvexTreeModel model = stump(1, 0);
        const Data data = oneFeature({0, 0, 0}, {1, 1, 0});
        RecordingAdapter adapter(&model, &data.X, &data.labels, &data.weights);
        adapter.refine(n_runs, 0.0);
        EXPECT_EQ(adapter.visited, (std::vector<int>{0, 0})) << "n_runs " << n_runs;
        EXPECT_EQ(model.nodes[0].binToPartition, (std::vector<std::uint64_t>{0, 0}));
        EXPECT_EQ(model.nodeClassWeights,
                  (std::vector<std::vector<double>>{{1, 2}, {1, 2}, {0, 0}}));
    }
}

TEST(SweepDriver, FirstReinstallStillRefitsStaleLeafStatistics)
{
    // The root's routing is re-installed as it was, but the stored class totals were not those
    // of the data: the refit replaces them, and that counts as a change, so a second sweep runs.
    ClassificationOrvexTreeModel model = stump(1, 0);
    const Data data = oneFeature({0, 0, 0}, {1, 1, 0});
    RecordingAdapter first(&model, &data.X, &data.labels, &data.weights);
    first.refine(1, 0.0);
    model.nodeClassWeights[1] = {0.5, 7.0};
    RecordingAdapter second(&model, &data.X, &data.labels, &data.weights);
    second.refine(10, 0.0);
    EXPECT_EQ(second.visited, (std::vector<int>{0, 0}));
    EXPECT_EQ(model.nodeClassWeights[1], (std::vector<double>{1, 2}));
}

TEST(InstallRouting, TheNodeKeepsNoListOfTrainingSamples)
{
    OrvexNode node;
    const std::shared_ptr<GiniDiscretizer> d = cutDiscretizer({0.0f, 5.0f});
    ASSERT_FALSE(d->inSampleDiscretizations.front().empty());
    installRouting(node, 0, d, {0, 1, 1, 0}, 2);
    EXPECT_EQ(d->inSampleDiscretizations, (std::vector<std::vector<size_t>>(4)));
    EXPECT_EQ(node.routeToPartition({6.0f}), 1u); // routing reads only the bins
}

TEST(TreeShape, ChildrenListsThatAreNotATreeAreRefusedBeforeAnySweep)
{
    struct ShapeCase
    {
        Children children;
        std::uint64_t root;
        std::string message;
    };
    const std::vector<ShapeCase> cases = {
        {{{1, 7}, {}, {}}, 0,
         "Rebranch: child 7 of node 0 is not a node id (the tree has 3 nodes)"},
        {{{1, 2}, {2}, {}}, 0,
         "Rebranch: node 2 is reached twice from root 0 (again as a child of node 1); the "
         "children lists must form a tree"},
        {{{1}, {0}}, 0,
         "Rebranch: node 0 is reached twice from root 0 (again as a child of node 1); the "
         "children lists must form a tree"},
        {{{}, {}}, 2, "Rebranch: root 2 is not a node id (the tree has 2 nodes)"},
    };
    for (const ShapeCase& c : cases)
    {
        ClassificationOrvexTreeModel model;
        shape(model, c.children);
        model.root = c.root;
        model.numClasses = 2;
        model.nodeClassWeights.assign(c.children.size(), {1.0, 0.0});
        const Data data = oneFeature({1}, {0});
        ClassificationRebranchAdapter adapter(&model, &data.X, &data.labels, &data.weights);
        try
        {
            adapter.refine(1, 0.0);
            ADD_FAILURE() << "no error for " << c.message;
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_EQ(e.what(), c.message);
        }
        EXPECT_EQ(model.nodeClassWeights[0], (std::vector<double>{1.0, 0.0}));
    }
    ClassificationOrvexTreeModel model;
    shape(model, {{1}, {}});
    model.children.pop_back();
    EXPECT_EQ(messageOf([&] { checkTreeShape(model.nodes, model.children, 0); }),
              "Rebranch: the tree has 2 nodes but 1 children lists");
}
