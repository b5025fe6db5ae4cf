// One-versus-rest split search, statistics and the sort-based weighted median.
#include "core/split/categorical_splitter.hpp"
#include "core/split/weighted_median.hpp"

#include "tests/cpp/test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>

using criteria::Criterion;
using split::CategoricalChainSearch;
using split::CategoricalClassificationSplitter;
using split::CategoricalLevels;
using split::CategoricalRegressionSplitter;
using split::CategoricalSplitCandidate;
using split::CategoricalSplitter;
using split::OrderFreeSum;
using split::WeightedMedian;
using split::weightedMedian;

namespace
{

using Samples = std::vector<arma::uword>;

/// Inputs of one splitter, kept alive for as long as the splitter refers to them.
template <typename T>
struct Inputs
{
    /// @param rows one indicator row per feature, one entry per sample
    Inputs(std::vector<std::vector<float>> rows, std::vector<T> y, std::vector<float> w = {},
           std::vector<arma::uword> features = {})
        : X(rows.size(), y.size()), responses(y),
          weights(w.empty() ? std::vector<float>(y.size(), 1.0f) : w), featureIndices(features)
    {
        // y sets the number of samples, so each row needs at least y.size() entries; the read from
        // rows[f] is not bounds-checked.
        for (size_t f = 0; f < rows.size(); ++f)
            for (size_t i = 0; i < y.size(); ++i)
                X(f, i) = rows[f][i];
        // An empty feature list stands for every row in ascending order. A given list is kept as
        // it is, so tests can reorder features or repeat them.
        if (featureIndices.empty())
            for (arma::uword f = 0; f < rows.size(); ++f)
                featureIndices.push_back(f);
    }
    arma::Mat<float> X;
    arma::Row<T> responses;
    arma::Row<float> weights;
    std::vector<arma::uword> featureIndices;
};

using ClassInputs = Inputs<arma::uword>;
using TargetInputs = Inputs<float>;

CategoricalClassificationSplitter gini(const ClassInputs& in, size_t numClasses = 2)
{
    return CategoricalClassificationSplitter(in.X, in.weights, in.featureIndices, in.responses,
                                             numClasses, Criterion::Gini);
}

CategoricalRegressionSplitter regression(const TargetInputs& in, Criterion criterion)
{
    return CategoricalRegressionSplitter(in.X, in.weights, in.featureIndices, in.responses,
                                         criterion);
}

/// Gini impurity straight from its definition, for the brute-force search below.
double naiveGini(const ClassInputs& in, const Samples& samples, size_t numClasses)
{
    std::vector<double> perClass(numClasses, 0.0);
    double total = 0.0;
    for (arma::uword i : samples)
    {
        perClass.at(in.responses(i)) += in.weights(i);
        total += in.weights(i);
    }
    // Without weight there are no class shares to compute; returning 0 avoids dividing by zero.
    if (total <= 0)
        return 0.0;
    double impurity = 1.0;
    for (double v : perClass)
        impurity -= (v / total) * (v / total);
    return impurity;
}

/// Best one-versus-rest split by trying every feature independently; -1 when none qualifies.
struct NaiveSplit
{
    // Signed, unlike the feature indices elsewhere, so that -1 can mark that no feature has
    // qualified.
    long feature = -1;
    double gain = 0.0;
    Samples on;
    Samples off;
};

NaiveSplit naiveBestSplit(const ClassInputs& in, size_t numClasses, size_t minLeafSize)
{
    Samples all(in.X.n_cols);
    for (arma::uword i = 0; i < all.size(); ++i)
        all[i] = i;
    double total = 0.0;
    for (arma::uword i : all)
        total += in.weights(i);
    NaiveSplit best;
    for (arma::uword f : in.featureIndices)
    {
        NaiveSplit s;
        s.feature = static_cast<long>(f);
        double wOn = 0.0;
        for (arma::uword i : all)
        {
            // A NaN fails this comparison and lands on the off side.
            const bool on = in.X(f, i) >= 0.5f;
            (on ? s.on : s.off).push_back(i);
            wOn += on ? in.weights(i) : 0.0;
        }
        // The limit counts samples, not weight. With minLeafSize 0 even an empty side qualifies;
        // naiveGini then returns 0 for it and its weight share is 0 as well.
        if (s.on.size() < minLeafSize || s.off.size() < minLeafSize)
            continue;
        s.gain = naiveGini(in, all, numClasses) -
                 (wOn / total) * naiveGini(in, s.on, numClasses) -
                 ((total - wOn) / total) * naiveGini(in, s.off, numClasses);
        // The first qualifying feature is taken whatever its gain. A later one must win by more
        // than rounding noise, so that on a tie the earlier feature stays, as in the search under
        // test.
        if (best.feature < 0 || s.gain > best.gain + 1e-12)
            best = s;
    }
    return best;
}

/// Weighted median from its definition on distinct values: the smallest value whose cumulative
/// weight exceeds half the total, or the midpoint with the value below when the weight of the
/// smaller values is exactly half. Weights must be positive.
double naiveMedian(const std::vector<float>& values, const std::vector<float>& weights)
{
    // The map sorts the values and merges the weights of equal ones, so the walk below sees each
    // distinct value once.
    std::map<double, double> weightOfValue;
    double total = 0.0;
    for (size_t i = 0; i < values.size(); ++i)
    {
        weightOfValue[values[i]] += weights[i];
        total += weights[i];
    }
    double below = 0.0;
    double previous = 0.0;
    for (const auto& [value, weight] : weightOfValue)
    {
        // Example: values 10 and 20 with weight 2 each have total 4. At 10 the sum 2 does not
        // exceed 2; at 20 it does, and the weight below is exactly half, so the result is the
        // midpoint 15. The equality test needs exact sums, which is why callers choose weights
        // that add without rounding.
        if (below + weight > total / 2)
            return (below == total / 2) ? (previous + value) / 2 : value;
        below += weight;
        previous = value;
    }
    // Reached only when no value passes half the total, as for empty input. With positive weights
    // the last value always does, because its cumulative weight is the total.
    return previous;
}

} // namespace

TEST(WeightedMedian, ClosedFormCases)
{
    struct Case
    {
        std::vector<float> values, weights;
        double median, meanAbsDeviation;
    };
    // For values 10 and 20 with weights 1 and 3, half the total is 2: the sum is 1 at 10 and 4 at
    // 20, so the median is 20 and the mean deviation is 1 * 10 / 4 = 2.5. The unsorted cases show
    // that the caller need not order the pairs.
    const std::vector<Case> cases = {
        {{1, 3}, {1, 1}, 2.0, 1.0},         // cumulative weight reaches exactly half at 1
        {{3, 1, 2}, {1, 1, 1}, 2.0, 2.0 / 3},
        {{1, 2, 3, 4}, {1, 1, 1, 1}, 2.5, 1.0},
        {{10, 20}, {1, 3}, 20.0, 2.5},
        {{20, 10}, {2, 2}, 15.0, 5.0},
        {{7.5f}, {0.25f}, 7.5, 0.0},        // a single pair
    };
    for (const Case& c : cases)
    {
        const WeightedMedian r = weightedMedian(c.values, c.weights);
        EXPECT_DOUBLE_EQ(r.median, c.median) << "values[0] = " << c.values[0];
        EXPECT_NEAR(r.meanAbsDeviation, c.meanAbsDeviation, 1e-15)
            << "values[0] = " << c.values[0];
    }
}

TEST(WeightedMedian, DegenerateInputsGiveZeros)
{
    // A negative weight stops the walk: the total reports only the weights before it.
    const WeightedMedian negative = weightedMedian({1, 2, 3, 4}, {1, 2, -1, 5});
    EXPECT_EQ(negative.median, 0.0);
    EXPECT_EQ(negative.meanAbsDeviation, 0.0);
    EXPECT_EQ(negative.totalWeight, 3.0);

    // Weights of zero pass the sign check but leave a total of 0, for which no median exists; the
    // result falls back to zeros instead of dividing by the total.
    const WeightedMedian zero = weightedMedian({1, 2}, {0, 0});
    EXPECT_EQ(zero.median, 0.0);
    EXPECT_EQ(zero.totalWeight, 0.0);

    EXPECT_EQ(weightedMedian({}, {}).totalWeight, 0.0);
    // Lengths that differ give the same zero result, not an exception, so a caller has to look at
    // totalWeight to notice it.
    const WeightedMedian mismatched = weightedMedian({1, 2}, {1});
    EXPECT_EQ(mismatched.median, 0.0);
    EXPECT_EQ(mismatched.totalWeight, 0.0);
}

TEST(WeightedMedian, MatchesBruteForceOnRandomInputs)
{
    // Weights are multiples of 1/4 so every partial sum is exact and ties at half are real.
    std::mt19937 rng(20240611);
    // Up to 12 samples share 11 possible values between -2.5 and 2.5, so repeated values are
    // common and the merging of equal values is exercised along with ties at half.
    std::uniform_int_distribution<int> size(1, 12);
    std::uniform_int_distribution<int> value(-5, 5);
    std::uniform_int_distribution<int> quarter(1, 8);
    for (int trial = 0; trial < 500; ++trial)
    {
        const int n = size(rng);
        std::vector<float> values(n);
        std::vector<float> weights(n);
        for (int i = 0; i < n; ++i)
        {
            values[i] = static_cast<float>(value(rng)) * 0.5f;
            weights[i] = static_cast<float>(quarter(rng)) * 0.25f;
        }
        const WeightedMedian r = weightedMedian(values, weights);
        const double expected = naiveMedian(values, weights);
        double total = 0.0;
        double deviation = 0.0;
        for (int i = 0; i < n; ++i)
        {
            total += weights[i];
            deviation += weights[i] * std::fabs(values[i] - expected);
        }
        // Exact comparison is sound here: the values are multiples of 1/2, so a midpoint is a
        // multiple of 1/4 and has an exact representation. The deviation below ends in a division
        // that can round, so it gets a tolerance.
        ASSERT_EQ(r.median, expected) << "trial " << trial;
        ASSERT_NEAR(r.meanAbsDeviation, deviation / total, 1e-12) << "trial " << trial;
        ASSERT_EQ(r.totalWeight, total) << "trial " << trial;
    }
}

TEST(CategoricalSplitter, FindsTheBruteForceOneVersusRestSplit)
{
    std::mt19937 rng(7);
    std::bernoulli_distribution active(0.3);
    std::uniform_int_distribution<int> label(0, 2);
    std::uniform_real_distribution<float> weight(0.1f, 2.0f);
    for (int trial = 0; trial < 100; ++trial)
    {
        const size_t n = 30;
        std::vector<std::vector<float>> rows(5, std::vector<float>(n));
        std::vector<arma::uword> y(n);
        std::vector<float> w(n);
        for (size_t i = 0; i < n; ++i)
        {
            for (auto& row : rows)
                row[i] = active(rng) ? 1.0f : 0.0f; // multi-hot, some samples with none
            y[i] = static_cast<arma::uword>(label(rng));
            w[i] = weight(rng);
        }
        const ClassInputs in(rows, y, w);
        // Cycles through 0, 3, 6 and 9. About nine of the 30 samples are active per feature, so
        // the largest limit often rejects some features and sometimes may reject all of them.
        const size_t minLeafSize = static_cast<size_t>(trial % 4) * 3;
        const NaiveSplit expected = naiveBestSplit(in, 3, minLeafSize);

        const CategoricalClassificationSplitter splitter = gini(in, 3);
        CategoricalSplitCandidate root = splitter.makeRootCandidate();
        ASSERT_EQ(splitter.findBestSplit(root, minLeafSize), expected.feature >= 0)
            << "trial " << trial;
        // When no feature qualifies there is no split to compare; agreeing on that was the whole
        // check for this trial.
        if (expected.feature < 0)
            continue;
        ASSERT_EQ(root.splitFeature, static_cast<arma::uword>(expected.feature))
            << "trial " << trial;
        ASSERT_NEAR(root.gain, expected.gain, 1e-12) << "trial " << trial;
        ASSERT_EQ(root.onSamples, expected.on) << "trial " << trial;
        ASSERT_EQ(root.offSamples, expected.off) << "trial " << trial;
    }
}

TEST(CategoricalSplitter, RootCoversEverySampleAndFeature)
{
    // The last list gives the features as 1, 0, 1, and the root must keep both the order and the
    // repetition. The weights total 5, with 2 on class 0 and 3 on class 1, which gives the shares
    // 0.4 and 0.6 used below.
    const ClassInputs in({{1, 0, 0, 1}, {0, 1, 0, 0}}, {0, 1, 1, 1}, {2, 1, 1, 1}, {1, 0, 1});
    const CategoricalClassificationSplitter splitter = gini(in);
    const CategoricalSplitCandidate root = splitter.makeRootCandidate();
    EXPECT_EQ(root.samples, (Samples{0, 1, 2, 3}));
    EXPECT_EQ(root.features, (std::vector<arma::uword>{1, 0, 1}));
    EXPECT_EQ(root.count, 4u);
    EXPECT_DOUBLE_EQ(root.weight, 5.0);
    EXPECT_DOUBLE_EQ(root.impurity, 1.0 - (0.4 * 0.4 + 0.6 * 0.6));
    EXPECT_FALSE(root.terminal);
}

TEST(CategoricalSplitter, MinLeafSizeZeroAdmitsAnEmptySide)
{
    // The only feature is absent everywhere, so its on side is empty.
    const ClassInputs in({{0, 0, 0}}, {0, 1, 0});
    const CategoricalClassificationSplitter splitter = gini(in);
    CategoricalSplitCandidate root = splitter.makeRootCandidate();
    // A stale gain is planted to show that a failed search resets it to 0, so a caller cannot
    // mistake an old value for a result.
    root.gain = 0.5;
    EXPECT_FALSE(splitter.findBestSplit(root, 1));
    EXPECT_EQ(root.gain, 0.0);

    // The off side equals the whole node, so the gain is 4/9 - 4/9 = 0. The search still returns
    // true: it reports the best admissible split, and judging whether the gain suffices is left to
    // its caller.
    EXPECT_TRUE(splitter.findBestSplit(root, 0));
    EXPECT_TRUE(root.onSamples.empty());
    EXPECT_EQ(root.offSamples, (Samples{0, 1, 2}));
    EXPECT_NEAR(root.gain, 0.0, 1e-15);
}

TEST(CategoricalSplitter, FirstFeatureInOrderWinsATie)
{
    // Rows 1 and 2 are identical, row 0 is useless.
    const std::vector<std::vector<float>> rows = {{0, 0, 0, 0}, {1, 1, 0, 0}, {1, 1, 0, 0}};
    for (const std::vector<arma::uword>& features :
         {std::vector<arma::uword>{0, 1, 2}, std::vector<arma::uword>{2, 0, 1},
          std::vector<arma::uword>{1, 2, 1}})
    {
        const ClassInputs in(rows, {1, 1, 0, 0}, {}, features);
        const CategoricalClassificationSplitter splitter = gini(in);
        CategoricalSplitCandidate root = splitter.makeRootCandidate();
        ASSERT_TRUE(splitter.findBestSplit(root, 1));
        // Feature 0 is on for no sample, so minLeafSize 1 rules it out. The expected winners for
        // the three orders are 1, 2 and 1, each with gain 0.5 because the parent impurity is 0.5
        // and both sides are pure.
        const arma::uword firstUseful = features[0] == 0 ? features[1] : features[0];
        EXPECT_EQ(root.splitFeature, firstUseful);
        EXPECT_DOUBLE_EQ(root.gain, 0.5);
    }
}

TEST(CategoricalSplitter, ZeroTotalWeightMeansNoSplitAndZeroLeaves)
{
    const ClassInputs labels({{1, 0, 1}}, {1, 0, 1}, {0, 0, 0});
    const CategoricalClassificationSplitter splitter = gini(labels);
    CategoricalSplitCandidate root = splitter.makeRootCandidate();
    EXPECT_EQ(root.impurity, 0.0);
    // minLeafSize 0 rules out the size limit as the cause: the missing weight alone prevents the
    // split.
    EXPECT_FALSE(splitter.findBestSplit(root, 0));
    EXPECT_EQ(root.gain, 0.0);
    // Class 1 has two of the three samples, but votes are weighted; with every class at 0 the
    // lowest one is returned.
    EXPECT_EQ(splitter.leafValue(root.samples), 0u);

    const TargetInputs targets({{1, 0, 1}}, {3, 5, 7}, {0, 0, 0});
    for (Criterion criterion : {Criterion::SquaredError, Criterion::AbsoluteError})
    {
        // Both criteria must return 0 for the leaf value, where a plain S / W or a median would be
        // undefined at W = 0.
        const CategoricalRegressionSplitter r = regression(targets, criterion);
        const std::int32_t value = static_cast<std::int32_t>(criterion);
        EXPECT_EQ(r.leafValue({0, 1, 2}), 0.0f) << "criterion " << value;
        EXPECT_EQ(r.impurity({0, 1, 2}), 0.0) << "criterion " << value;
    }
}

TEST(CategoricalSplitter, NaNIndicatorIsOff)
{
    const ClassInputs in({{1, kNaN, 0, 1}}, {1, 0, 0, 1});
    const CategoricalClassificationSplitter splitter = gini(in);
    CategoricalSplitCandidate root = splitter.makeRootCandidate();
    ASSERT_TRUE(splitter.findBestSplit(root, 1));
    EXPECT_EQ(root.onSamples, (Samples{0, 3}));
    EXPECT_EQ(root.offSamples, (Samples{1, 2}));
}

TEST(CategoricalSplitter, ChildrenPeelOffOneCategory)
{
    // Feature 1 is listed twice: both occurrences leave the off child.
    const ClassInputs in({{1, 0, 0, 0, 1}, {0, 1, 1, 0, 0}}, {0, 1, 1, 0, 0}, {}, {1, 0, 1});
    const CategoricalClassificationSplitter splitter = gini(in);
    CategoricalSplitCandidate root = splitter.makeRootCandidate();
    ASSERT_TRUE(splitter.findBestSplit(root, 1));
    // Feature 1 separates the classes perfectly: samples 1 and 2 carry class 1, the others class
    // 0. Both children are therefore pure, which explains the zero impurities checked below.
    ASSERT_EQ(root.splitFeature, 1u);

    const std::vector<CategoricalSplitCandidate> children = splitter.makeChildren(root);
    ASSERT_EQ(children.size(), 2u);
    // The order is fixed, off child first and on child second. Code that follows a chain relies on
    // it, since only the off child goes on being split.
    const CategoricalSplitCandidate& off = children[0];
    const CategoricalSplitCandidate& on = children[1];
    EXPECT_EQ(off.samples, (Samples{0, 3, 4}));
    EXPECT_EQ(off.features, (std::vector<arma::uword>{0}));
    // Being terminal depends here on the features left, not on purity: the off child is pure
    // already but can still be searched with feature 0.
    EXPECT_FALSE(off.terminal);
    EXPECT_EQ(on.samples, (Samples{1, 2}));
    EXPECT_TRUE(on.features.empty());
    EXPECT_TRUE(on.terminal);
    for (const CategoricalSplitCandidate& child : children)
    {
        EXPECT_EQ(child.depth, 1u);
        EXPECT_EQ(child.count, child.samples.size());
        EXPECT_DOUBLE_EQ(child.weight, static_cast<double>(child.samples.size()));
        EXPECT_EQ(child.impurity, 0.0);
        // New children start with gain 0; a value appears only once findBestSplit has run on them.
        EXPECT_EQ(child.gain, 0.0);
    }

    // A terminal candidate is never searched and keeps its fields.
    CategoricalSplitCandidate terminal = on;
    // In contrast to a search that finds nothing, which resets the gain to 0, a terminal candidate
    // is turned away before any field is written. It is refused even with minLeafSize 0.
    terminal.gain = 0.25;
    EXPECT_FALSE(splitter.findBestSplit(terminal, 0));
    EXPECT_EQ(terminal.gain, 0.25);
}

TEST(CategoricalSplitter, ClassificationStatisticsAndLeafValue)
{
    // Class 2 has weight 1.5 + 0.5 and class 0 has 1 + 1, a tie at 2, while class 1 has none.
    // Samples 0 and 2 alone belong to class 2 and break the tie.
    const ClassInputs in({{1, 1, 1, 1}}, {2, 0, 2, 0}, {1.5f, 1, 0.5f, 1});
    const CategoricalClassificationSplitter splitter = gini(in, 3);
    EXPECT_EQ(splitter.getPartitionStats({0, 1, 2, 3}), (std::vector<double>{2, 0, 2}));
    EXPECT_EQ(splitter.leafValue({0, 1, 2, 3}), 0u) << "ties go to the lowest class";
    EXPECT_EQ(splitter.leafValue({0, 2}), 2u);
    EXPECT_DOUBLE_EQ(splitter.totalWeight({3, 0}), 2.5);
    EXPECT_EQ(splitter.totalWeight({}), 0.0);

    const CategoricalClassificationSplitter entropy(in.X, in.weights, in.featureIndices,
                                                    in.responses, 3, Criterion::Entropy);
    // Two classes with share 1/2 each give exactly 1, so the entropy is measured in bits. The
    // unused class 1 must contribute 0 and not the NaN of 0 * log 0.
    EXPECT_DOUBLE_EQ(entropy.impurity({0, 1, 2, 3}), 1.0);
}

TEST(CategoricalSplitter, RegressionStatisticsAndLeafValues)
{
    const TargetInputs in({{1, 1, 1}}, {1, 2, 6}, {1, 2, 1});
    const CategoricalRegressionSplitter squared = regression(in, Criterion::SquaredError);
    const Samples all = {0, 1, 2};
    // S = 1 + 4 + 6 = 11, Q = 1 + 8 + 36 = 45, W = 4: mean 2.75, variance 45/4 - 2.75^2.
    EXPECT_EQ(squared.getPartitionStats(all), (std::vector<double>{11, 45}));
    EXPECT_EQ(squared.leafValue(all), 2.75f);
    EXPECT_DOUBLE_EQ(squared.impurity(all), 45.0 / 4 - 2.75 * 2.75);

    const CategoricalRegressionSplitter absolute = regression(in, Criterion::AbsoluteError);
    // A weighted median cannot be derived from a few running sums, so there is no statistic to
    // report for this criterion.
    EXPECT_TRUE(absolute.getPartitionStats(all).empty());
    // Half the weight is 2. The cumulative weight is 1 at value 1 and 3 at value 2, so the median
    // is 2, and the weighted deviations from it are 1, 0 and 4.
    EXPECT_EQ(absolute.leafValue(all), 2.0f);
    EXPECT_DOUBLE_EQ(absolute.impurity(all), (1.0 + 0.0 + 4.0) / 4);

    const TargetInputs negative({{1, 1}}, {1, 5}, {1, -1});
    const CategoricalRegressionSplitter withNegative =
        regression(negative, Criterion::AbsoluteError);
    EXPECT_EQ(withNegative.leafValue({0, 1}), 0.0f);
    EXPECT_EQ(withNegative.impurity({0, 1}), 0.0) << "weight sum 0";
    // Listing sample 0 twice makes the weights -1 + 1 + 1 = 1, so the total is positive and it is
    // the negative weight itself that yields 0.
    EXPECT_EQ(withNegative.impurity({1, 0, 0}), 0.0) << "positive sum, negative weight";
}

TEST(CategoricalSplitter, UnsupportedCriterionAndOutOfRangeIndices)
{
    const ClassInputs labels({{1, 0}}, {0, 1});
    EXPECT_EQ(messageOf([&] {
                  CategoricalClassificationSplitter(labels.X, labels.weights,
                                                    labels.featureIndices, labels.responses, 2,
                                                    Criterion::SquaredError);
              }),
              "CategoricalClassificationSplitter requires Gini or Entropy");

    const TargetInputs targets({{1, 0}}, {0.5f, 1});
    EXPECT_EQ(messageOf([&] { regression(targets, Criterion::Gini); }),
              "CategoricalRegressionSplitter requires SquaredError or AbsoluteError");

    const CategoricalClassificationSplitter splitter = gini(labels);
    // There are two samples, so index 2 is the first one past the end of the weights.
    EXPECT_EQ(messageOf([&] { splitter.totalWeight({2}); }),
              "Mat::operator(): index out of bounds");
    CategoricalSplitCandidate root = splitter.makeRootCandidate();
    // The candidate is edited by hand to name feature 1, while X has only row 0. The search must
    // raise an error on such an index and not read beyond the matrix.
    root.features = {1};
    EXPECT_THROW(splitter.findBestSplit(root, 1), std::out_of_range);
}

TEST(OrderFreeSum, HoldsOnlyWhenNoPartialSumCanRound)
{
    struct Case
    {
        std::vector<double> terms;
        bool holds;
    };
    const double tiny = std::numeric_limits<double>::denorm_min();
    // The sum may be reordered freely if the terms are whole multiples of one power of two and
    // their magnitudes together stay below 2^52 such units. For 0.5, 0.25, 3 and -2 the unit is
    // 1/4 and the magnitudes are 2 + 1 + 12 + 8 = 23. Zeros of either sign do not make the unit
    // finer, and infinities and NaNs have no unit at all.
    const std::vector<Case> cases = {
        {{}, true},
        {{1, 1, 1, 0, -0.0}, true},
        {{0.5, 0.25, 3, -2}, true},                          // one grid of 2^-2
        {{std::ldexp(1.0, 51), 1}, true},                     // magnitudes below 2^52 units
        {{std::ldexp(1.0, 52), 1}, false},                    // 2^52 + 1 may round on the way
        {{0.1, 0.2}, false},                                  // 0.1 needs 2^-56 units
        {{tiny, 3 * tiny}, true},                             // subnormals on the grid 2^-1074
        {{1, std::numeric_limits<double>::infinity()}, false},
        {{1, std::nan("")}, false},
    };
    for (const Case& c : cases)
    {
        // The answer depends on everything added so far, so each case needs a fresh accumulator;
        // one without terms holds.
        OrderFreeSum sum;
        for (const double t : c.terms)
            sum.add(t);
        EXPECT_EQ(sum.holds(), c.holds) << ::testing::PrintToString(c.terms);
    }
}

namespace
{

/// The best split of a node straight from the search's definition: every feature's on and off
/// lists built from X, scored by the splitter's own side scorer. Gain -infinity when none.
template <typename E, typename T>
std::pair<E, arma::uword> bestSplitOfLists(const CategoricalSplitter<E, T>& splitter,
                                           const arma::Mat<float>& X, const Samples& samples,
                                           const std::vector<arma::uword>& features,
                                           size_t minLeafSize)
{
    const E parent = splitter.impurity(samples);
    const E W = splitter.totalWeight(samples);
    // The scorer is made once for the node and then used for each of its features, so both
    // impurities of a split come from the same code that the splitter itself offers.
    const auto score = splitter.sideScorer(samples);
    // Any finite gain beats the starting value, even a zero or slightly negative one. The caller
    // can thus tell a poor split from no split.
    std::pair<E, arma::uword> best{-std::numeric_limits<E>::infinity(), 0};
    for (const arma::uword f : features)
    {
        Samples on;
        for (const arma::uword i : samples)
            if (X(f, i) >= 0.5f)
                on.push_back(i);
        if (on.size() < minLeafSize || samples.size() - on.size() < minLeafSize)
            continue;
        const Samples off = CategoricalSplitter<E, T>::complement(samples, on);
        const E wOn = splitter.totalWeight(on);
        const E wOff = splitter.totalWeight(off);
        // The off side comes first in both the arguments and the result; swapping the pairs would
        // attach each impurity to the wrong weight in gainOf.
        const auto [offImpurity, onImpurity] = score(off, wOff, on, wOn);
        const E g =
            CategoricalSplitter<E, T>::gainOf(parent, W, offImpurity, wOff, onImpurity, wOn);
        // Strictly greater keeps the first feature on an exact tie. No tolerance is allowed here,
        // unlike in naiveBestSplit, because the result is compared bit for bit.
        if (g > best.first)
            best = {g, f};
    }
    return best;
}

/// Follows a whole chain with the chain search and checks every node's split, gain bits
/// included, against bestSplitOfLists.
template <typename E, typename T>
void expectChainOfLists(const CategoricalSplitter<E, T>& splitter, const arma::Mat<float>& X,
                        const std::vector<arma::uword>& features, size_t minLeafSize)
{
    const CategoricalLevels levels = CategoricalLevels::ofIndicatorRows(X, features);
    CategoricalSplitCandidate node = splitter.makeRootCandidate();
    // The search keeps its own record of the samples still in the chain, starting from those of
    // the root. It has to be moved along by removeSamples each time the node changes.
    CategoricalChainSearch<E, T> search(splitter, levels, node.samples);
    // Each split takes its feature out of the off child, so the loop ends after at most one round
    // per feature.
    for (size_t depth = 0; !node.features.empty(); ++depth)
    {
        const auto [gain, feature] =
            bestSplitOfLists(splitter, X, node.samples, node.features, minLeafSize);
        const bool found = search.findBestSplit(node, minLeafSize);
        ASSERT_EQ(found, gain > -std::numeric_limits<E>::infinity()) << "depth " << depth;
        // Both searches agree that nothing can be split, which is a normal end of the chain.
        if (!found)
            return;
        ASSERT_EQ(node.splitFeature, feature) << "depth " << depth;
        ASSERT_EQ(node.gain, gain) << "depth " << depth; // bit for bit
        std::vector<CategoricalSplitCandidate> children = search.makeChildren(node);
        // The children are compared with values computed afresh from their sample lists, so an
        // error in figures carried over from the parent shows up at the node where it arises.
        ASSERT_EQ(children.at(0).weight, splitter.totalWeight(children.at(0).samples));
        ASSERT_EQ(children.at(0).impurity, splitter.impurity(children.at(0).samples));
        ASSERT_EQ(children.at(1).impurity, splitter.impurity(children.at(1).samples));
        // The samples of the on child leave the search before it meets the next node. Without this
        // step it would go on scoring with samples that the off child no longer holds, and the
        // next comparison would fail.
        search.removeSamples(children.at(1).samples);
        node = std::move(children.at(0));
    }
}

/// Indicator rows of n samples over `levels` categories: one-hot where pairs of levels carry the
/// same responses (equal gains in exact arithmetic), or multi-hot with NaNs.
struct ChainData
{
    ChainData(bool multiHot, bool realWeights, unsigned seed)
    {
        std::mt19937 rng(seed);
        // The loop below covers half of the samples and the mirrors cover the rest: sample 0 is
        // paired with 599 and sample 299 with 300, so each sample is filled exactly once.
        const size_t n = 600;
        const size_t levels = 8;
        X.zeros(levels, n);
        labels.set_size(n);
        targets.set_size(n);
        weights.ones(n);
        // Draws the number of a pair, 0 to 3. Pair l stands for the levels 2l and 2l + 1, which
        // together make up the eight rows.
        std::uniform_int_distribution<size_t> level(0, levels / 2 - 1);
        std::normal_distribution<float> noise(0.0f, 1.0f);
        std::uniform_real_distribution<float> weight(0.05f, 2.0f);
        std::uniform_int_distribution<int> label(0, 2);
        std::bernoulli_distribution active(0.3);
        for (size_t i = 0; i < n / 2; ++i)
        {
            // Sample i and its mirror n-1-i carry the same responses: the two levels of a pair
            // hold the same values in opposite orders, so their sums differ by rounding alone.
            const size_t mirror = n - 1 - i;
            const size_t l = level(rng);
            // One draw feeds both samples. Splitting the assignment in two would call the
            // generator twice and destroy the equality that the near-ties depend on; the same
            // holds for the target and the weight below.
            labels(i) = labels(mirror) = static_cast<arma::uword>((l + label(rng)) % 3);
            targets(i) = targets(mirror) = static_cast<float>(l) + noise(rng);
            // Otherwise the weights stay at 1, so that weight and class sums are whole numbers and
            // add exactly; the real weights bring rounding into those sums.
            if (realWeights)
                weights(i) = weights(mirror) = weight(rng);
            if (multiHot)
                for (size_t f = 0; f < levels; ++f)
                {
                    // In the first half an indicator is on with probability 0.3. In the mirrored
                    // half the draw gives NaN with probability 0.3 and 1 otherwise, so NaN is the
                    // only off value there.
                    X(f, i) = active(rng) ? 1.0f : 0.0f;
                    X(f, mirror) = active(rng) ? std::nanf("") : 1.0f;
                }
            else
            {
                // With l = 1, sample i is active in row 2 and its mirror in row 3. Each sample has
                // exactly one active level, and a level holds about 75 of the 600 samples.
                X(2 * l, i) = 1.0f;
                X(2 * l + 1, mirror) = 1.0f;
            }
        }
        for (arma::uword f = 0; f < levels; ++f)
            features.push_back(f);
    }
    arma::Mat<float> X;
    arma::Row<arma::uword> labels;
    arma::Row<float> targets;
    arma::Row<float> weights;
    std::vector<arma::uword> features;
};

} // namespace

TEST(CategoricalChainSearch, EverySplitIsTheSplitOfTheSampleLists)
{
    // The limits stop the one-hot chains at different places. With 0 the last category can still
    // be split off, leaving an empty off side; with 1 that split is refused; with 40 the chain
    // ends once a side would become too small.
    for (const bool multiHot : {false, true})
        for (const bool realWeights : {false, true})
            for (const size_t minLeafSize : {size_t(0), size_t(1), size_t(40)})
                for (unsigned seed = 0; seed < 20; ++seed)
                {
                    SCOPED_TRACE(::testing::Message()
                                 << "multiHot " << multiHot << ", realWeights " << realWeights
                                 << ", minLeafSize " << minLeafSize << ", seed " << seed);
                    const ChainData d(multiHot, realWeights, seed);
                    // The splitter is a temporary that lives until the call returns, while the
                    // data it refers to belongs to d and outlives it.
                    for (const Criterion c : {Criterion::Gini, Criterion::Entropy})
                        expectChainOfLists(CategoricalClassificationSplitter(
                                               d.X, d.weights, d.features, d.labels, 3, c),
                                           d.X, d.features, minLeafSize);
                    for (const Criterion c : {Criterion::SquaredError, Criterion::AbsoluteError})
                        expectChainOfLists(CategoricalRegressionSplitter(d.X, d.weights,
                                                                         d.features, d.targets, c),
                                           d.X, d.features, minLeafSize);
                }
}

TEST(CategoricalLevels, CodesMustBeBelowTheNumberOfLevels)
{
    // The position is the sample and the value its level: samples 0 and 2 have code 2, sample 1
    // has code 0. Level 1 is unused but still counts as a slot, so slot numbers match the codes.
    const CategoricalLevels levels = CategoricalLevels::ofCodes({2, 0, 2}, 3);
    ASSERT_EQ(levels.numSlots(), 3u);
    std::vector<Samples> samplesOf(3);
    // Samples of a slot are visited in ascending order, as the expected list 0, 2 of slot 2
    // requires.
    for (size_t slot = 0; slot < 3; ++slot)
        levels.forEachSample(slot, [&](arma::uword i) { samplesOf[slot].push_back(i); });
    EXPECT_EQ(samplesOf, (std::vector<Samples>{{1}, {}, {0, 2}}));
    // Code 3 is the smallest one to be refused for three levels, since valid codes run from 0 to
    // 2.
    EXPECT_EQ(messageOf([] { CategoricalLevels::ofCodes({0, 3}, 3); }),
              "category code 3 is not below the number of levels 3");
}
