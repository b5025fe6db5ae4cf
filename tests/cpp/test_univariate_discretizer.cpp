// Training, bins and mappings of the univariate classification discretizer.
#include "core/discretize/univariate_classification_discretizer.hpp"

#include "tests/cpp/test_support.hpp"

#include <gtest/gtest.h>

#include <limits>

using discretize::UnivariateClassificationDiscretizer;
using discretize::UnivariateDiscretizer;
using split::GiniSplitter;

namespace
{

using Gini = UnivariateClassificationDiscretizer<GiniSplitter>;

// Fixes the growth settings, so tests differ only in data, labels, class count, weights and
// feature row. With an empty w each sample weighs 1, as the class sums of the first test show.
void train(Gini& d, const arma::Mat<float>& X, const std::vector<arma::uword>& y,
           size_t numClasses = 2, const arma::Row<float>& w = {}, arma::uword feature = 0)
{
    d.Train(X, arma::Col<arma::uword>{feature}, arma::Row<arma::uword>(y), numClasses, 1, 1e-7,
            0, 0, w);
}

} // namespace

TEST(UnivariateDiscretizer, SeparableClassesGiveTwoBinsAtTheMidpoint)
{
    Gini d;
    train(d, column({1, 2, 3, 10, 11}), {0, 0, 0, 1, 1});
    EXPECT_EQ(d.binPredictions, (std::vector<size_t>{0, 1}));
    // The cut lies midway between the neighbours 3 and 10: (3 + 10) / 2 = 6.5. Thresholds are
    // upper bounds, so infinity closes the last bin.
    EXPECT_EQ(d.thresholds, (std::vector<double>{6.5, std::numeric_limits<double>::infinity()}));
    EXPECT_EQ(d.numLeaves, 2u);
    // The lists hold column indices of X, with one more list than numLeaves: the missing bin comes
    // last and keeps its slot even when empty. leafSampleCounts and leafStats have the same extra
    // slot.
    EXPECT_EQ(d.inSampleDiscretizations,
              (std::vector<std::vector<size_t>>{{0, 1, 2}, {3, 4}, {}}));
    EXPECT_EQ(d.leafSampleCounts, (std::vector<size_t>{3, 2, 0}));
    EXPECT_EQ(d.leafStats, (std::vector<std::vector<double>>{{3, 0}, {0, 2}, {0, 0}}));
}

TEST(UnivariateDiscretizer, NonFiniteSamplesFormTheMissingBin)
{
    Gini d;
    // Infinity counts as missing just like NaN, so the cuts rest on the values 1, 2 and 3 alone.
    train(d, column({1, kNaN, 2, kInf, 3}), {0, 1, 0, 1, 1});
    EXPECT_EQ(d.missingIndices, (std::vector<size_t>{1, 3}));
    EXPECT_EQ(d.missingCount, 2u);
    EXPECT_DOUBLE_EQ(d.missingWeight, 2.0);
    EXPECT_EQ(d.inSampleDiscretizations.back(), (std::vector<size_t>{1, 3}));
    // Samples 1 and 3 both have label 1 and weight 1, hence 0 for class 0 and 2 for class 1.
    EXPECT_EQ(d.leafStats.back(), (std::vector<double>{0, 2}));
    EXPECT_EQ(d.leafNodeWeights.size(), d.binPredictions.size() + 1);
}

TEST(UnivariateDiscretizer, TransformUsesUpperBoundsAndTheMissingBin)
{
    Gini d;
    // Equal values cannot be cut even with mixed labels, so the single bin 0 reaches to infinity
    // and the missing bin is number 1.
    train(d, column({2, 2, 2}), {0, 1, 0});
    ASSERT_EQ(d.thresholds, (std::vector<double>{std::numeric_limits<double>::infinity()}));
    arma::Row<arma::uword> bins;
    // -5 and 1e30 lie outside the training values but are finite, so they map to bin 0. Comparing
    // bounds alone would put -kInf there too, so finiteness has to be decided first.
    d.transform(column({-5, 2, 1e30f, kNaN, kInf, -kInf}), bins);
    EXPECT_EQ(std::vector<arma::uword>(bins.begin(), bins.end()),
              (std::vector<arma::uword>{0, 0, 0, 1, 1, 1}));

    Gini two;
    train(two, column({1, 3}), {0, 1});
    // The threshold is (1 + 3) / 2 = 2, and 2.0000002f is the next float above it, the closest
    // value that must go right.
    two.transform(column({2, 2.0000002f, 1}), bins);
    EXPECT_EQ(std::vector<arma::uword>(bins.begin(), bins.end()),
              (std::vector<arma::uword>{0, 1, 0}))
        << "a value equal to a threshold belongs to the bin on its left";
    // The sample is indexed by the trained feature, here 0, so its second value has no effect.
    EXPECT_EQ(two.transformSample({3.0f, 0.0f}), 1u);
    EXPECT_EQ(two.transformSample({kNaN}), 2u);
}

TEST(UnivariateDiscretizer, OverwrittenNumLeavesDoesNotMoveTheMissingBin)
{
    Gini d;
    train(d, column({1, 3}), {0, 1});
    // numLeaves can be written from outside and getNumLeaves() reports the new value, but the
    // mapping must not derive the missing bin from it: NaN still goes to 2, not 7.
    d.numLeaves = 7;
    EXPECT_EQ(d.getNumLeaves(), 7u);
    EXPECT_EQ(d.transformSample({kNaN}), 2u);
}

TEST(UnivariateDiscretizer, AllNonFiniteLeavesItUntrainedOrKeepsPreviousBins)
{
    Gini fresh;
    train(fresh, column({kNaN, kInf}), {0, 1});
    EXPECT_EQ(fresh.trained, 0);
    EXPECT_EQ(messageOf([&] { fresh.transformSample({1.0f}); }),
              "Cannot use discretizer outputs without first training it");

    Gini trained;
    train(trained, column({1, 3}), {0, 1});
    // With no finite value the two old bins stay usable, but the missing-sample fields are
    // refreshed. Afterwards the object combines bins from one training with missing counts from
    // another.
    train(trained, column({kNaN, kNaN, kNaN}), {1, 1, 0});
    EXPECT_EQ(trained.trained, 1);
    EXPECT_EQ(trained.thresholds.size(), 2u);
    EXPECT_EQ(trained.missingCount, 3u);
}

TEST(UnivariateDiscretizer, RetrainingOnAnotherFeatureReplacesEverything)
{
    arma::Mat<float> X = {{1, 2, 3, 4}, {4, 3, 2, 1}};
    Gini d;
    train(d, X, {0, 0, 1, 1});
    EXPECT_EQ(d.binPredictions, (std::vector<size_t>{0, 1}));
    train(d, X, {0, 0, 1, 1}, 2, {}, 1);
    EXPECT_EQ(d.featureIndex, 1u);
    // Row 1 runs backwards, so its low values belong to class 1 and the predictions swap.
    EXPECT_EQ(d.binPredictions, (std::vector<size_t>{1, 0}));
    arma::Row<arma::uword> bins;
    d.transform(X, bins);
    // transform reads row 1 as well: 4 and 3 exceed the threshold 2.5 and give bin 1, 2 and 1 give
    // bin 0.
    EXPECT_EQ(std::vector<arma::uword>(bins.begin(), bins.end()),
              (std::vector<arma::uword>{1, 1, 0, 0}));
}

TEST(UnivariateDiscretizer, ZeroWeightRootIsOneBinOfClassZero)
{
    Gini d;
    // Class 1 has more samples, but with all weights 0 neither class outweighs the other and the
    // prediction is class 0.
    train(d, column({1, 2, 3}), {1, 0, 1}, 2, arma::Row<float>{0, 0, 0});
    EXPECT_EQ(d.binPredictions, (std::vector<size_t>{0}));
}

TEST(UnivariateDiscretizer, TrainFailuresAndTheirMessages)
{
    const arma::Mat<float> X = column({1, kNaN, 3});
    Gini d;
    EXPECT_EQ(messageOf([&] { train(d, X, {0, 1}); }), "y length must equal X.n_cols");
    EXPECT_EQ(messageOf([&] { train(d, X, {0, 1, 0}, 2, {}, 1); }),
              "features(0) must be < X.n_rows");
    // The helper passes exactly one feature, so an empty feature list needs a direct call.
    EXPECT_THROW(d.Train(X, arma::Col<arma::uword>(), arma::Row<arma::uword>{0, 1, 0}, 2, 1, 0,
                         0, 0, {}),
                 std::out_of_range);
    EXPECT_THROW(train(d, X, {0, 2, 0}), std::invalid_argument) << "label 2 with 2 classes";
    EXPECT_THROW(train(d, X, {0, 0, 0}, 0), std::invalid_argument) << "no classes";
    // Too few weights: the missing sample (index 1) is read first.
    EXPECT_THROW(train(d, X, {0, 1, 0}, 2, arma::Row<float>{1}), std::out_of_range);
    // Without missing samples the short weights are noticed later, when the training samples are
    // ordered, and with a message of its own.
    EXPECT_EQ(messageOf([&] { train(d, column({1, 2, 3}), {0, 1, 0}, 2, arma::Row<float>{1}); }),
              "sample_weights index out of range for training sample order");
    EXPECT_EQ(d.trained, 0);
}

TEST(UnivariateDiscretizer, MappingFailures)
{
    Gini d;
    // Training uses row 1, so the one-row matrix below lacks the feature that transform needs.
    train(d, arma::Mat<float>{{1, 2}, {1, 3}}, {0, 1}, 2, {}, 1);
    arma::Row<arma::uword> bins;
    EXPECT_EQ(messageOf([&] { d.transform(column({1}), bins); }),
              "Trained feature must be an index < X.n_rows");
    EXPECT_EQ(messageOf([&] { d.transformSample({}); }), "featureValues is empty");
}

TEST(UnivariateDiscretizer, ReleasedSampleListsLeaveTheBinsAndTheMappingAsTheyWere)
{
    Gini d;
    const arma::Mat<float> X = column({1, kNaN, 2, 10, 11});
    train(d, X, {0, 1, 0, 1, 1});
    arma::Row<arma::uword> before;
    d.transform(X, before);
    const auto stats = d.leafStats;
    const auto thresholds = d.thresholds;

    d.releaseSampleLists();
    // Releasing empties the lists but keeps their three slots, two bins and the missing one, so
    // indexing by bin stays valid.
    EXPECT_EQ(d.inSampleDiscretizations, (std::vector<std::vector<size_t>>(3)));
    EXPECT_TRUE(d.missingIndices.empty());
    EXPECT_EQ(d.leafStats, stats);
    EXPECT_EQ(d.thresholds, thresholds);
    arma::Row<arma::uword> after;
    d.transform(X, after);
    EXPECT_TRUE(arma::all(after == before));
}
