// Training, decision chain, bins and mappings of the categorical discretizers.
#include "core/discretize/categorical_discretizer.hpp"

#include "tests/cpp/test_support.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>

using criteria::Criterion;
using discretize::CategoricalClassificationDiscretizer;
using discretize::CategoricalDiscretizer;
using discretize::CategoricalRegressionDiscretizer;
using discretize::InnerDiscretizerBase;
using split::CategoricalClassificationSplitter;
using split::CategoricalLevels;

namespace
{

using Bins = std::vector<arma::uword>;
using Features = arma::Col<arma::uword>;

/// Features x samples matrix from one indicator row per feature.
arma::Mat<float> indicators(const std::vector<std::vector<float>>& rows)
{
    // The first row fixes the column count, so every row must be as long as rows[0]; an empty list
    // gives a 0 x 0 matrix instead of reading rows[0].
    arma::Mat<float> X(rows.size(), rows.empty() ? 0 : rows[0].size());
    for (size_t f = 0; f < rows.size(); ++f)
        for (size_t i = 0; i < rows[f].size(); ++i)
            X(f, i) = rows[f][i];
    return X;
}

/// Growth limits of one training call; defaults are those of the Python classes.
struct Limits
{
    // For maxDepth and maxLeafNodes, 0 means no limit: the default case of GrowthLimits grows the
    // full chain. The field order matters, because the cases there fill this struct by position.
    size_t minLeafSize = 1;
    double minGainSplit = 1e-7;
    size_t maxDepth = 0;
    size_t maxLeafNodes = 0;
};

// Adapts vectors to the Armadillo arguments of Train. An empty w counts each sample as weight 1,
// which is why leaf weights equal sample counts in the unweighted tests.
void train(CategoricalClassificationDiscretizer& d, const arma::Mat<float>& X,
           const Features& features, const std::vector<arma::uword>& y, size_t numClasses,
           const Limits& limits = {}, const arma::Row<float>& w = {})
{
    d.Train(X, features, arma::Row<arma::uword>(y), numClasses, limits.minLeafSize,
            limits.minGainSplit, limits.maxDepth, limits.maxLeafNodes, w);
}

// Copies the output row into a std::vector, because == on Armadillo objects compares element by
// element and would not give EXPECT_EQ a single bool.
Bins transformed(const InnerDiscretizerBase<double>& d, const arma::Mat<float>& X)
{
    arma::Row<arma::uword> out;
    d.transform(X, out);
    return Bins(out.begin(), out.end());
}

const char* const kUntrained = "Cannot use discretizer outputs without first training it";

/// Three categories whose classes are 0, 1 and 2, plus sample 10 of class 2 with no active
/// indicator and sample 11 whose category 0 is NaN. Gini peels off category 0, then 1.
struct ThreeCategories
{
    arma::Mat<float> X = indicators({
        {1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, kNaN},
        {0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1},
        {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0},
    });
    std::vector<arma::uword> y = {0, 0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 1};
    Features features = {0, 1, 2};
};

/// Four categories, one class each, with decreasing sample counts so every split is worth a
/// different amount: unlimited growth peels off categories 0, 1, 2 and leaves 3.
struct FourCategories
{
    arma::Mat<float> X = indicators({
        {1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1},
    });
    std::vector<arma::uword> y = {0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 3, 3};
    Features features = {0, 1, 2, 3};
};

/// Checks that nodes form a decision chain with the given split features: inner node j splits
/// splitFeatures[j], sends its on side to bin j and the rest to node j + 1; the last node is a
/// leaf of bin k.
void expectChain(const CategoricalDiscretizer<double, arma::uword>& d,
                 const std::vector<arma::uword>& splitFeatures)
{
    // k splits peel off k bins and leave one more leaf, hence k + 1 nodes and leaves. The two size
    // checks are fatal because the loop indexes nodes; a fatal failure leaves this helper, but the
    // calling test carries on. With no split features the loop is skipped and node 0 must be the
    // leaf of bin 0.
    const size_t k = splitFeatures.size();
    ASSERT_EQ(d.nodes.size(), k + 1);
    ASSERT_EQ(d.leaves.size(), k + 1);
    EXPECT_EQ(d.numLeaves, k + 1);
    for (size_t j = 0; j < k; ++j)
    {
        EXPECT_FALSE(d.nodes[j].isLeaf) << "node " << j;
        EXPECT_EQ(d.nodes[j].splitFeature, splitFeatures[j]) << "node " << j;
        EXPECT_EQ(d.nodes[j].onLeaf, j) << "node " << j;
        EXPECT_EQ(d.nodes[j].nextNode, j + 1) << "node " << j;
    }
    EXPECT_TRUE(d.nodes[k].isLeaf);
    EXPECT_EQ(d.nodes[k].leafIndex, k);
}

/// Exposes the protected steps, to drive them with a splitter that fails on demand.
class ExposedDiscretizer : public CategoricalClassificationDiscretizer
{
  public:
    ExposedDiscretizer() : CategoricalClassificationDiscretizer(Criterion::Gini) {}
    using CategoricalClassificationDiscretizer::buildTree;
    using CategoricalClassificationDiscretizer::processLeaves;
};

/// A Gini splitter whose leaf values fail, as any error inside processLeaves would.
class FailingLeafSplitter : public CategoricalClassificationSplitter
{
  public:
    using CategoricalClassificationSplitter::CategoricalClassificationSplitter;
    // Throws on the first leaf, so processLeaves is interrupted after the chain has been built but
    // before training completes.
    arma::uword leafValue(const SampleList&) const override
    {
        throw std::runtime_error("leaf value failed");
    }
};

} // namespace

TEST(CategoricalDiscretizer, GrowsADecisionChain)
{
    const ThreeCategories data;
    CategoricalClassificationDiscretizer d(Criterion::Gini);
    train(d, data.X, data.features, data.y, 3);

    // The root holds classes 5, 4 and 3, impurity 1 - 50/144 = 0.653. Category 0 leaves 4 and 3
    // behind and gains 0.367, category 1 gains 0.340, category 2 gains 0.169. Category 1 then
    // separates the remaining seven samples perfectly, so the last node is pure and category 2 has
    // nothing left to gain.
    expectChain(d, {0, 1});
    // The NaN of sample 11 counts as absent, so its category 1 decides; sample 10 has no
    // category and ends in the last chain leaf.
    EXPECT_EQ(d.inSampleDiscretizations, (std::vector<std::vector<size_t>>{
                                             {0, 1, 2, 3, 4}, {5, 6, 7, 11}, {8, 9, 10}, {}}));
    // The per-bin vectors have one entry more than there are leaves. The extra one at index
    // numLeaves is the missing bin, which receives no training sample and therefore keeps
    // prediction 0, count 0 and weight 0.
    EXPECT_EQ(d.binPredictions, (std::vector<arma::uword>{0, 1, 2, 0}));
    EXPECT_EQ(d.leafSampleCounts, (std::vector<size_t>{5, 4, 3, 0}));
    EXPECT_EQ(d.leafNodeWeights, (std::vector<double>{5, 4, 3, 0}));
    EXPECT_EQ(d.leafStats, (std::vector<std::vector<double>>{
                               {5, 0, 0}, {0, 4, 0}, {0, 0, 3}, {0, 0, 0}}));
    // The state is 1 after buildTree alone and reaches 2 once the leaves are processed too.
    EXPECT_EQ(d.treeState, 2);
    EXPECT_EQ(d.trained, 1);
}

TEST(CategoricalDiscretizer, MappingFollowsTheFirstChainSplitAndTheMissingBin)
{
    const ThreeCategories data;
    CategoricalClassificationDiscretizer d(Criterion::Gini);
    train(d, data.X, data.features, data.y, 3);

    // Sample 10 was trained into the last chain leaf, yet has no active indicator: missing bin.
    EXPECT_EQ(transformed(d, data.X), (Bins{0, 0, 0, 0, 0, 1, 1, 1, 2, 2, 3, 1}));
    // Each column is a sample. Column 0 has all three categories and stops at the first split,
    // column 1 stops at the second, column 2 has only category 2 and falls through to the last
    // leaf, and column 3 has nothing active because NaN counts as absent.
    const arma::Mat<float> multiHot = indicators({{1, 0, 0, kNaN}, {1, 1, 0, 0}, {1, 1, 1, 0}});
    EXPECT_EQ(transformed(d, multiHot), (Bins{0, 1, 2, 3}));
    EXPECT_EQ(d.transformSample({1, 1, 1}), 0u);
    EXPECT_EQ(d.transformSample({0, 1, 1}), 1u);
    // The threshold is 0.5 inclusive: 0.49 is off and 0.5 is on. Category 2 has no split of its
    // own, but being active it puts the sample in the last leaf, not in the missing bin.
    EXPECT_EQ(d.transformSample({0, 0.49f, 0.5f}), 2u);
    EXPECT_EQ(d.transformSample({kNaN, 0, 0}), 3u);

    // Extra rows are ignored; a row of the chain beyond X is an index error.
    arma::Mat<float> wider = multiHot;
    // The added row is active for every sample, yet sample 3 still gets the missing bin, since
    // only trained features count as indicators.
    wider.insert_rows(3, arma::Row<float>{1, 1, 1, 1});
    EXPECT_EQ(transformed(d, wider), (Bins{0, 1, 2, 3}));
    // Dropping row 2 is enough to fail although no chain node splits on feature 2: it is a trained
    // feature, and its indicator decides between the last leaf and the missing bin.
    EXPECT_EQ(messageOf([&] { transformed(d, multiHot.rows(0, 1)); }),
              "Mat::operator(): index out of bounds");
}

TEST(CategoricalDiscretizer, GrowthLimits)
{
    struct Case
    {
        Limits limits;
        std::vector<arma::uword> splitFeatures;
    };
    // Limits are given as minLeafSize, minGainSplit, maxDepth, maxLeafNodes. Each split adds one
    // leaf, so three leaves allow two splits. Gini gains stay below 1, so a threshold of 10 blocks
    // them all. With minLeafSize 5, category 0 leaves nine samples, of which categories 1, 2 and 3
    // hold four, three and two, so growth stops after one split.
    const std::vector<Case> cases = {
        {{}, {0, 1, 2}},
        {{1, 1e-7, 0, 1}, {}},     // maxLeafNodes 1: the root stays a leaf
        {{1, 1e-7, 0, 3}, {0, 1}}, // the leaf limit leaves a splittable node open
        {{1, 1e-7, 0, 9}, {0, 1, 2}},
        {{1, 1e-7, 1, 0}, {0}},
        {{1, 1e-7, 2, 0}, {0, 1}},
        {{1, 10.0, 0, 0}, {}},     // minGainSplit above every gain
        {{5, 0.0, 0, 0}, {0}},     // only category 0 has five samples
    };
    const FourCategories data;
    for (const Case& c : cases)
    {
        CategoricalClassificationDiscretizer d(Criterion::Gini);
        train(d, data.X, data.features, data.y, 4, c.limits);
        SCOPED_TRACE(testing::Message() << "maxDepth " << c.limits.maxDepth << ", maxLeafNodes "
                                        << c.limits.maxLeafNodes << ", minGainSplit "
                                        << c.limits.minGainSplit);
        expectChain(d, c.splitFeatures);
        EXPECT_EQ(d.leafNodeWeights.size(), d.numLeaves + 1);
        size_t covered = 0;
        for (const auto& samples : d.inSampleDiscretizations)
            covered += samples.size();
        // Wherever growth stops, the lists must still add up to the 14 training samples; an open
        // node that was dropped instead of turned into a leaf would lower the sum.
        EXPECT_EQ(covered, 14u);
    }
}

TEST(CategoricalDiscretizer, EmptyFeaturesGiveOneLeafAndEverySampleIsMissing)
{
    CategoricalClassificationDiscretizer d(Criterion::Entropy);
    const arma::Mat<float> X = indicators({{1, 0, 1}});
    train(d, X, Features(), {0, 1, 1}, 2);
    EXPECT_EQ(d.numLeaves, 1u);
    EXPECT_EQ(d.inSampleDiscretizations, (std::vector<std::vector<size_t>>{{0, 1, 2}, {}}));
    EXPECT_EQ(d.binPredictions, (std::vector<arma::uword>{1, 0}));
    // Samples 0 and 2 have a 1 in X, but with no trained feature nothing can be active. All three
    // map to bin 1, the missing bin, although they were trained into bin 0.
    EXPECT_EQ(transformed(d, X), (Bins{1, 1, 1}));
    EXPECT_EQ(d.transformSample({}), 1u);
}

TEST(CategoricalDiscretizer, RegressionBinsAndStatistics)
{
    const arma::Mat<float> X = indicators({{1, 1, 0, 0, 0}, {0, 0, 1, 1, 0}});
    const arma::Row<float> y = {1, 3, 10, 20, 11};
    const arma::Row<float> w = {1, 1, 1, 3, 1};

    CategoricalRegressionDiscretizer squared(Criterion::SquaredError);
    // Weights enter both statistics: category 1 has S = 10 + 3 * 20 = 70 and Q = 100 + 3 * 400 =
    // 1300 over weight 4, so its mean is 17.5. Sample 4 has no category and forms the last leaf.
    squared.Train(X, Features{0, 1}, y, 1, 1e-7, 0, 0, w);
    ASSERT_EQ(squared.numLeaves, 3u);
    EXPECT_EQ(squared.binPredictions, (std::vector<float>{2, 17.5f, 11, 0}));
    EXPECT_EQ(squared.leafStats,
              (std::vector<std::vector<double>>{{4, 10}, {70, 1300}, {11, 121}, {0, 0}}));
    EXPECT_EQ(squared.leafNodeWeights, (std::vector<double>{2, 4, 1, 0}));

    // The root median is 11 with weighted deviation 46. Splitting on category 1 leaves 10 + 10 =
    // 20 in the two sides, splitting on category 0 leaves 2 + 19 = 21, so category 1 wins by 1/7
    // after division by the total weight 7.
    CategoricalRegressionDiscretizer absolute(Criterion::AbsoluteError);
    absolute.Train(X, Features{0, 1}, y, 1, 1e-7, 0, 0, w);
    ASSERT_EQ(absolute.numLeaves, 3u);
    // The median scores category 1 higher, so the chain starts there.
    EXPECT_EQ(absolute.inSampleDiscretizations,
              (std::vector<std::vector<size_t>>{{2, 3}, {0, 1}, {4}, {}}));
    EXPECT_EQ(absolute.binPredictions, (std::vector<float>{20, 2, 11, 0}));
    // The median criterion keeps no statistics, but there is still one empty entry per bin: three
    // leaves and the missing bin.
    EXPECT_EQ(absolute.leafStats, (std::vector<std::vector<double>>(4)));
}

TEST(CategoricalDiscretizer, ConstructorRejectsOtherCriteria)
{
    EXPECT_EQ(messageOf([] { CategoricalClassificationDiscretizer d(Criterion::SquaredError); }),
              "CategoricalClassificationDiscretizer requires Gini or Entropy");
    EXPECT_EQ(messageOf([] { CategoricalRegressionDiscretizer d(static_cast<Criterion>(3)); }),
              "CategoricalRegressionDiscretizer requires SquaredError or AbsoluteError");
}

TEST(CategoricalDiscretizer, TrainFailuresLeaveEarlierTrainingIntact)
{
    const ThreeCategories data;
    struct Case
    {
        const char* message;
        std::function<void(CategoricalClassificationDiscretizer&)> call;
    };
    const arma::Mat<float>& X = data.X;
    // Every call passes features other than the trained {0, 1, 2}, so unchanged featureIndices
    // prove that the check ran before anything was stored. X has three rows, which makes feature 3
    // the first index out of range.
    const std::vector<Case> cases = {
        {"y length must equal X.n_cols",
         [&](auto& d) { train(d, X, Features{2}, {0, 1}, 3); }},
        {"numClasses must be >= 2", [&](auto& d) { train(d, X, Features{2}, data.y, 1); }},
        {"CategoricalClassificationDiscretizer::Train(): label 2 of sample 8 is not below "
         "numClasses (2)",
         [&](auto& d) { train(d, X, Features{2}, data.y, 2); }},
        {"feature index out of range for X",
         [&](auto& d) { train(d, X, Features{2, 3}, data.y, 3); }},
    };
    for (const Case& c : cases)
    {
        CategoricalClassificationDiscretizer d(Criterion::Gini);
        train(d, data.X, data.features, data.y, 3);
        const auto previousLeaves = d.leaves;
        EXPECT_EQ(messageOf([&] { c.call(d); }), c.message);
        EXPECT_EQ(d.trained, 1) << c.message;
        EXPECT_EQ(d.featureIndices, (std::vector<arma::uword>{0, 1, 2})) << c.message;
        EXPECT_EQ(d.leaves, previousLeaves) << c.message;
    }
}

TEST(CategoricalDiscretizer, FailureAfterTheFeaturesKeepsTheOldChainWithNewFeatures)
{
    const ThreeCategories data;
    for (bool badCriterion : {false, true})
    {
        CategoricalClassificationDiscretizer d(Criterion::Gini);
        train(d, data.X, data.features, data.y, 3);
        const std::string expected =
            badCriterion ? "CategoricalClassificationSplitter requires Gini or Entropy"
                         : "sample_weights length must match X.n_cols";
        // The constructor has already accepted Gini, so changing the field afterwards gets the
        // wrong criterion as far as the splitter's own check.
        if (badCriterion)
            d.criterion = Criterion::AbsoluteError;
        const arma::Row<float> w = badCriterion ? arma::Row<float>() : arma::Row<float>{1, 2};
        EXPECT_EQ(messageOf([&] { train(d, data.X, Features{1}, data.y, 3, {}, w); }),
                  expected);

        EXPECT_EQ(d.trained, 1);
        EXPECT_EQ(d.featureIndices, (std::vector<arma::uword>{1}));
        EXPECT_EQ(d.numLeaves, 3u);
        // The old chain first tests feature 0, which is no longer listed.
        EXPECT_EQ(messageOf([&] { d.transformSample({1}); }),
                  "routing split feature not in featureIndices");
        // With no active indicator the result is the missing bin of the old chain, index 3,
        // without consulting a chain node; the active sample above has to walk the chain and
        // fails.
        EXPECT_EQ(d.transformSample({0}), 3u);
    }
}

TEST(CategoricalDiscretizer, FailureWhileGrowingLeavesItUntrained)
{
    const ThreeCategories data;
    ExposedDiscretizer d;
    train(d, data.X, data.features, data.y, 3);
    const arma::Row<float> weights(data.y.size(), arma::fill::ones);
    const arma::Row<arma::uword> labels(data.y);
    FailingLeafSplitter failing(data.X, weights, d.featureIndices, labels, 3, Criterion::Gini);
    // The earlier training left treeState at 2, and processLeaves accepts only a tree that has
    // been built and not yet processed.
    EXPECT_EQ(messageOf([&] { d.processLeaves(failing); }),
              "tree must be fit before leaves are processed");

    d.buildTree(failing, CategoricalLevels::ofIndicatorRows(data.X, d.featureIndices), {});
    EXPECT_EQ(d.treeState, 1);
    EXPECT_EQ(d.trained, 0) << "growing starts by marking the discretizer untrained";
    EXPECT_EQ(messageOf([&] { d.processLeaves(failing); }), "leaf value failed");
    EXPECT_EQ(messageOf([&] { transformed(d, data.X); }), kUntrained);
    EXPECT_EQ(messageOf([&] { d.transformSample({1, 0, 0}); }), kUntrained);
}

TEST(CategoricalDiscretizer, TransformSampleChecksLengthBeforeTraining)
{
    CategoricalClassificationDiscretizer d(Criterion::Gini);
    // An untrained discretizer has zero features, so one value fails the length check first. Only
    // the empty sample passes it and reaches the training check.
    EXPECT_EQ(messageOf([&] { d.transformSample({1}); }),
              "featureValues length must match trained featureIndices count");
    EXPECT_EQ(messageOf([&] { d.transformSample({}); }), kUntrained);
    EXPECT_EQ(messageOf([&] { transformed(d, indicators({{1}})); }), kUntrained);
    EXPECT_EQ(d.getNumLeaves(), 0u);
}

TEST(CategoricalDiscretizer, ReleasedSampleListsLeaveTheChainAndTheMappingAsTheyWere)
{
    const ThreeCategories data;
    CategoricalClassificationDiscretizer d(Criterion::Gini);
    train(d, data.X, data.features, data.y, 3);
    const Bins before = transformed(d, data.X);

    d.releaseSampleLists();
    // Only the inner lists are emptied. The outer sizes stay at four bins and three leaves, and
    // expectChain relies on that when it checks leaves.size().
    EXPECT_EQ(d.inSampleDiscretizations, (std::vector<std::vector<size_t>>(4)));
    EXPECT_EQ(d.leaves, (std::vector<std::vector<arma::uword>>(3)));
    expectChain(d, {0, 1});
    EXPECT_EQ(d.leafStats, (std::vector<std::vector<double>>{
                               {5, 0, 0}, {0, 4, 0}, {0, 0, 3}, {0, 0, 0}}));
    EXPECT_EQ(transformed(d, data.X), before);
}
