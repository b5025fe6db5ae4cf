// Training of the univariate regression discretizer under both criteria: leaf values, leaf and
// missing-bin statistics, zero-weight leaves and the checks shared with the classification family.
#include "core/discretize/univariate_regression_discretizer.hpp"

#include "tests/cpp/test_support.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using discretize::RegressionDiscretizer;
using discretize::UnivariateRegressionDiscretizer;
using split::AbsoluteErrorSplitter;
using split::SquaredErrorSplitter;

namespace
{

const double kInfinity = std::numeric_limits<double>::infinity();

using SquaredError = UnivariateRegressionDiscretizer<SquaredErrorSplitter>;
using AbsoluteError = UnivariateRegressionDiscretizer<AbsoluteErrorSplitter>;

// Takes the base class, so one helper drives both criteria. An empty w gives each sample weight 1.
void train(RegressionDiscretizer& d, const arma::Mat<float>& X, const std::vector<float>& y,
           const arma::Row<float>& w = {}, arma::uword feature = 0)
{
    d.Train(X, arma::Col<arma::uword>{feature}, arma::Row<float>(y), 1, 1e-7, 0, 0, w);
}

// The fixture holds no state: it only lets each TYPED_TEST below run once per criterion, with
// TypeParam as the discretizer type.
template <typename D>
class BothCriteria : public ::testing::Test
{
};
using Criteria = ::testing::Types<SquaredError, AbsoluteError>;
TYPED_TEST_SUITE(BothCriteria, Criteria);

} // namespace

TYPED_TEST(BothCriteria, TwoLevelsGiveTwoBins)
{
    TypeParam d;
    train(d, column({1, 2, 3, 4}), {1, 1, 5, 5});
    // Within each bin the targets are equal, so mean and median agree and one expectation serves
    // both criteria.
    EXPECT_EQ(d.binPredictions, (std::vector<float>{1.0f, 5.0f}));
    EXPECT_EQ(d.thresholds, (std::vector<double>{2.5, kInfinity}));
    EXPECT_EQ(d.numLeaves, 2u);
    EXPECT_EQ(d.inSampleDiscretizations, (std::vector<std::vector<size_t>>{{0, 1}, {2, 3}, {}}));
    EXPECT_EQ(d.leafNodeWeights, (std::vector<double>{2, 2, 0}));
    EXPECT_EQ(d.leafStats.back(), (std::vector<double>{0, 0}))
        << "the missing bin has the two sums even when empty";
    EXPECT_EQ(d.trained, 1);
}

TYPED_TEST(BothCriteria, MissingBinSumsTargetTimesWeight)
{
    // Target 2 with weight 3: S1 = 2 * 3 = 6, S2 = 6 * 2 = 12.
    TypeParam d;
    train(d, column({1, kNaN, 2}), {0, 2, 0}, arma::Row<float>{1, 3, 1});
    // missingStats holds the same two sums as the last entry of leafStats, whichever criterion
    // grows the bins.
    EXPECT_EQ(d.missingStats, (std::vector<double>{6, 12}));
    EXPECT_EQ(d.leafStats.back(), (std::vector<double>{6, 12}));
    EXPECT_EQ(d.leafNodeWeights.back(), 3.0);
    EXPECT_EQ(d.inSampleDiscretizations.back(), (std::vector<size_t>{1}));

    // Two missing samples accumulate: targets -1 (w 1) and 4 (w 0.5) give S1 = 1, S2 = 9.
    train(d, column({kInf, 1, -kInf}), {-1, 0, 4}, arma::Row<float>{1, 1, 0.5f});
    // The samples add -1 and 2 to S1, and 1 and 8 to S2. Nothing is left of the earlier 6 and 12,
    // so each training starts its sums from zero.
    EXPECT_EQ(d.leafStats.back(), (std::vector<double>{1, 9}));
    EXPECT_EQ(d.missingCount, 2u);
}

TYPED_TEST(BothCriteria, TransformSendsNonFiniteValuesToTheMissingBin)
{
    TypeParam d;
    train(d, column({1, 2, 3, 4}), {1, 1, 5, 5});
    arma::Row<arma::uword> bins;
    // 2.5 equals the threshold and stays in the left bin, while 2.6 goes right. Two bins make 2
    // the missing bin's number.
    d.transform(column({0, 2.5f, 2.6f, kNaN, kInf}), bins);
    EXPECT_EQ(std::vector<arma::uword>(bins.begin(), bins.end()),
              (std::vector<arma::uword>{0, 0, 1, 2, 2}));
}

TYPED_TEST(BothCriteria, SharedChecksAndMessages)
{
    TypeParam d;
    const arma::Mat<float> X = column({1, kNaN, 3});
    EXPECT_EQ(messageOf([&] { train(d, X, {0, 1}); }), "y length must equal X.n_cols");
    EXPECT_EQ(messageOf([&] { train(d, X, {0, 1, 0}, {}, 1); }),
              "features(0) must be < X.n_rows");
    // The helper passes exactly one feature, so the empty list is given to Train directly.
    EXPECT_THROW(d.Train(X, arma::Col<arma::uword>(), arma::Row<float>{0, 1, 0}, 1, 0, 0, 0, {}),
                 std::out_of_range);
    EXPECT_THROW(train(d, X, {0, 1, 0}, arma::Row<float>{1}), std::out_of_range)
        << "the missing sample's weight is read first";
    // With finite values only, no missing weight is read, and the short row is caught while the
    // training samples are ordered.
    EXPECT_EQ(messageOf([&] { train(d, column({1, 2, 3}), {0, 1, 0}, arma::Row<float>{1}); }),
              "sample_weights index out of range for training sample order");
    EXPECT_EQ(d.trained, 0);
}

TYPED_TEST(BothCriteria, AllNonFiniteLeavesItUntrained)
{
    TypeParam d;
    train(d, column({kNaN, kInf}), {1, 2});
    EXPECT_EQ(d.trained, 0);
    // The missing sums are filled although no bin is grown: S1 = 1 + 2 = 3 and S2 = 1 + 4 = 5.
    EXPECT_EQ(d.missingStats, (std::vector<double>{3, 5}));
}

TEST(UnivariateRegressionDiscretizer, SquaredErrorLeafHoldsSumsAndMean)
{
    // Equal feature values cannot be cut: one bin with targets 1 and 3, S1 = 4, S2 = 10, mean 2.
    SquaredError d;
    train(d, column({5, 5}), {1, 3});
    EXPECT_EQ(d.binPredictions, (std::vector<float>{2.0f}));
    EXPECT_EQ(d.leafStats, (std::vector<std::vector<double>>{{4, 10}, {0, 0}}));

    train(d, column({1, 2, 3, 4}), {1, 1, 5, 5});
    // Bin 0 has S1 = 1 + 1 and S2 = 1 + 1, bin 1 has S1 = 5 + 5 = 10 and S2 = 25 + 25 = 50. The
    // means 1 and 5 follow as S1 divided by the bin's weight.
    EXPECT_EQ(d.leafStats, (std::vector<std::vector<double>>{{2, 2}, {10, 50}, {0, 0}}));
}

TEST(UnivariateRegressionDiscretizer, AbsoluteErrorLeavesHaveEmptyStats)
{
    // One bin with targets 1 and 3: the weight splits in half, so the median is their midpoint.
    AbsoluteError d;
    train(d, column({5, 5}), {1, 3});
    EXPECT_EQ(d.binPredictions, (std::vector<float>{2.0f}));
    // A leaf's entry is empty but keeps its place, so the missing bin is still last, and it has
    // its two sums under this criterion too. Code reading leafStats must not assume two numbers
    // per entry.
    EXPECT_EQ(d.leafStats, (std::vector<std::vector<double>>{{}, {0, 0}}));

    train(d, column({1, 2, 3, 4, kNaN}), {1, 1, 5, 5, 2});
    EXPECT_EQ(d.leafStats, (std::vector<std::vector<double>>{{}, {}, {2, 4}}));
}

TEST(UnivariateRegressionDiscretizer, AbsoluteErrorLeafIsTheWeightedMedian)
{
    // Equal feature values: one bin; weights 1, 1, 3 put the median on the heavy target.
    AbsoluteError d;
    // Half of the total weight 5 is 2.5. Targets 1 and 2 together weigh only 2, so the median is
    // 10, where an unweighted one would be 2.
    train(d, column({7, 7, 7}), {1, 2, 10}, arma::Row<float>{1, 1, 3});
    EXPECT_EQ(d.binPredictions, (std::vector<float>{10.0f}));
}

TEST(UnivariateRegressionDiscretizer, ZeroWeightLeafFailsUnderSquaredError)
{
    SquaredError d;
    const arma::Row<float> none{0, 0, 0};
    // A mean divides by the leaf's weight, so a leaf of weight 0 has no value and training throws
    // instead of storing one.
    EXPECT_EQ(messageOf([&] { train(d, column({1, 2, 3}), {1, 2, 9}, none); }),
              "Not possible to have a partition of weight 0 for a decision tree");
    EXPECT_EQ(d.trained, 0);

    train(d, column({1, 2}), {1, 3});
    // The same failure on an object that was trained before: the exception does not reset the
    // flag, so trained alone does not tell whether the latest training succeeded.
    EXPECT_THROW(train(d, column({1, 2, 3}), {1, 2, 9}, none), std::runtime_error);
    EXPECT_EQ(d.trained, 1) << "a failed retraining keeps the trained flag";
}

TEST(UnivariateRegressionDiscretizer, ZeroWeightLeafPredictsZeroUnderAbsoluteError)
{
    AbsoluteError d;
    train(d, column({1, 2, 3}), {1, 2, 9}, arma::Row<float>{0, 0, 0});
    // Without weight there is no median to take. The leaf predicts 0, which is none of the
    // targets, and training still counts as complete.
    EXPECT_EQ(d.binPredictions, (std::vector<float>{0.0f}));
    EXPECT_EQ(d.leafStats, (std::vector<std::vector<double>>{{}, {0, 0}}));
    EXPECT_EQ(d.trained, 1);
}

TEST(UnivariateRegressionDiscretizer, LimitsReachTheGrowth)
{
    // Four levels; a depth limit of 1 and a leaf limit of 3 stop the growth early.
    const arma::Mat<float> X = column({1, 2, 3, 4, 5, 6, 7, 8});
    const arma::Row<float> y{0, 0, 10, 10, 20, 20, 30, 30};
    const arma::Col<arma::uword> feature{0};
    SquaredError d;
    // A 0 for the depth limit and the leaf limit means no limit, so the growth separates all four
    // target levels. The calls below reuse the object, and each one must replace the previous
    // bins.
    d.Train(X, feature, y, 1, 1e-7, 0, 0, {});
    EXPECT_EQ(d.numLeaves, 4u);
    // Depth 1 allows a single cut, hence two leaves.
    d.Train(X, feature, y, 1, 1e-7, 1, 0, {});
    EXPECT_EQ(d.numLeaves, 2u);
    d.Train(X, feature, y, 1, 1e-7, 0, 3, {});
    EXPECT_EQ(d.numLeaves, 3u);
    // Three leaves of 3 samples would need 9 and there are only 8, so the growth ends after one
    // cut.
    d.Train(X, feature, y, 3, 1e-7, 0, 0, {});
    EXPECT_EQ(d.numLeaves, 2u) << "leaves of at least 3 samples";
}
