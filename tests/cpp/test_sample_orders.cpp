// Training routings from orders sorted once per call: the orders narrowed down a path equal a
// fresh sort, the care columns read off them equal the discretizer's own sort, and training on a
// given order gives what training with the sort gives, or refuses an order that is not that one.
#include "core/discretize/routing_discretizer_factory.hpp"
#include "core/discretize/univariate_classification_discretizer.hpp"
#include "refine/care_column_order.hpp"
#include "refine/sample_orders.hpp"

#include "tests/cpp/test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <tuple>

using namespace rebranch;

namespace
{

/// Two features with many ties, both zeros, and values that are not finite; features x samples.
arma::Mat<float> tiedData(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    const std::vector<float> levels{-1.5f, -0.0f, 0.0f, 2.0f, 3.25f, kNaN, kInf, -kInf};
    arma::Mat<float> X(2, n);
    for (size_t s = 0; s < n; ++s)
    {
        X(0, s) = levels.at(rng() % levels.size());
        X(1, s) = static_cast<float>(rng() % 1000) / 8.0f - 60.0f;
    }
    return X;
}

/// Brute force: the columns of `columns` with a finite value in row f, by (value, column).
std::vector<size_t> pairSorted(const arma::Mat<float>& X, arma::uword f,
                               const std::vector<std::uint64_t>& columns)
{
    std::vector<std::pair<float, size_t>> pairs;
    for (const std::uint64_t c : columns)
        if (std::isfinite(X(f, c)))
            pairs.emplace_back(X(f, c) == 0.0f ? 0.0f : X(f, c), c);
    std::sort(pairs.begin(), pairs.end());
    std::vector<size_t> sorted;
    for (const auto& pair : pairs)
        sorted.push_back(pair.second);
    return sorted;
}

std::vector<std::uint64_t> everyOther(size_t n, size_t step)
{
    std::vector<std::uint64_t> kept;
    for (size_t s = 0; s < n; s += step)
        kept.push_back(s);
    return kept;
}

std::vector<std::uint64_t> firstSamples(size_t n) { return everyOther(n, 1); }

/// A care set over `samples` of X whose sample i has 1 + i % 3 target columns.
CareSet careSetOf(const arma::Mat<float>& X, const std::vector<std::uint64_t>& samples)
{
    CareSet care;
    care.samples = samples;
    std::vector<std::uint64_t> columnSamples;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        care.columnStarts.push_back(columnSamples.size());
        for (size_t t = 0; t <= i % 3; ++t)
            columnSamples.push_back(samples[i]);
    }
    care.columnStarts.push_back(columnSamples.size());
    care.trainFeatures.set_size(X.n_rows, columnSamples.size());
    care.trainLabels.set_size(columnSamples.size());
    care.trainWeights.set_size(columnSamples.size());
    for (size_t c = 0; c < columnSamples.size(); ++c)
    {
        care.trainFeatures.col(c) = X.col(columnSamples[c]);
        care.trainLabels(c) = (columnSamples[c] + c) % 3;
        care.trainWeights(c) = 0.5f + static_cast<float>(c % 4);
    }
    return care;
}

} // namespace

TEST(PathSampleOrders, EveryLevelOfAPathReadsOrdersThatNarrowToAFreshSort)
{
    // Nested levels of 1200, 600, 450, 150 and 10 samples: one as large as the root, one kept
    // by filtering, one left to its parent's orders (more than half of them), one filtered again
    // and one sorted afresh (fewer than an eighth of the nearest orders).
    const arma::Mat<float> X = tiedData(1200, 1);
    const std::vector<std::pair<size_t, size_t>> levels{
        {1, 1200}, {2, 1200}, {2, 900}, {2, 300}, {12, 120}}; // (step, limit)
    PathSampleOrders path(X);
    for (const auto& [step, limit] : levels)
    {
        const std::vector<std::uint64_t> samples = everyOther(limit, step);
        path.enter(samples);
        ASSERT_LT(path.nearestSize(), 2 * samples.size());
        for (arma::uword f = 0; f < X.n_rows; ++f)
        {
            std::vector<size_t> narrowed;
            for (const size_t s : path.nearest().at(f))
                if (std::binary_search(samples.begin(), samples.end(), s))
                    narrowed.push_back(s);
            EXPECT_EQ(narrowed, pairSorted(X, f, samples)) << samples.size() << " samples";
        }
    }
    for (size_t level = 0; level < levels.size(); ++level)
        path.leave();
    EXPECT_EQ(path.nearest().at(0), pairSorted(X, 0, firstSamples(1200)));
    EXPECT_EQ(messageOf([&] { path.leave(); }), "PathSampleOrders::leave: already at the root");
}

TEST(CareColumnOrder, ColumnsReadOffASortedSampleOrderEqualTheirOwnSort)
{
    const arma::Mat<float> X = tiedData(300, 2);
    const CareSet care = careSetOf(X, everyOther(300, 2));
    const SampleOrders orders = sortByEveryFeature(X, firstSamples(300));
    const CareColumnOrder columns(care, 300);
    const std::vector<std::uint64_t> allColumns = firstSamples(care.trainLabels.n_elem);
    for (arma::uword f = 0; f < X.n_rows; ++f)
        EXPECT_EQ(columns.columnsOf(orders.at(f)), pairSorted(care.trainFeatures, f, allColumns));
}

class OrderedTraining : public ::testing::TestWithParam<std::tuple<Criterion, arma::uword>>
{
};

TEST_P(OrderedTraining, GivenOrderTrainsExactlyAsTheSort)
{
    const auto [criterion, feature] = GetParam();
    const arma::Mat<float> X = tiedData(400, 3);
    const CareSet care = careSetOf(X, everyOther(400, 3));
    PathSampleOrders path(X);
    const CareColumnOrder columns(care, 400);
    const std::vector<size_t> order = columns.columnsOf(path.nearest().at(feature));

    auto sorted = makeClassificationDiscretizer(criterion, DiscretizerInputKind::Numeric);
    sorted->Train(care.trainFeatures, {feature}, care.trainLabels, 3, 2, 1e-7, 0, 0,
                  care.trainWeights);
    const auto given = trainOrderedClassificationDiscretizer(
        criterion, care.trainFeatures, {feature}, care.trainLabels, 3, 2, 1e-7, 0, 0,
        care.trainWeights, order);
    ASSERT_EQ(given->trained, 1);
    EXPECT_EQ(dynamic_cast<const UnivariateThresholds&>(*given).getThresholds(),
              dynamic_cast<const UnivariateThresholds&>(*sorted).getThresholds());
    EXPECT_EQ(given->inSampleDiscretizations, sorted->inSampleDiscretizations);
    EXPECT_EQ(given->leafStats, sorted->leafStats);
    EXPECT_EQ(given->leafNodeWeights, sorted->leafNodeWeights);
}

INSTANTIATE_TEST_SUITE_P(Cases, OrderedTraining,
                         ::testing::Combine(::testing::Values(Criterion::Gini, Criterion::Entropy),
                                            ::testing::Values(0u, 1u)));

TEST(OrderedTraining, AnOrderThatIsNotTheSortedOneIsRefused)
{
    // Values 2, -0, NaN, +0, 1: sorted finite columns 1, 3 (the zeros by column), 4, 0.
    const arma::Mat<float> X = column({2.0f, -0.0f, kNaN, 0.0f, 1.0f});
    const arma::Row<arma::uword> y{0, 1, 0, 1, 0};
    const auto train = [&](const std::vector<size_t>& order) {
        return messageOf([&] {
            trainOrderedClassificationDiscretizer(Criterion::Gini, X, {0}, y, 2, 1, 1e-7, 0, 0,
                                                  {}, order);
        });
    };
    EXPECT_EQ(train({1, 3, 4, 0}), "no exception");
    const std::string unsorted = "given sample order is not ascending by value and index";
    EXPECT_EQ(train({3, 1, 4, 0}), unsorted); // equal zeros out of column order
    EXPECT_EQ(train({1, 3, 0, 4}), unsorted);
    EXPECT_EQ(train({1, 1, 4, 0}), unsorted);
    const std::string notFinite = "given sample order holds a column without a finite value";
    EXPECT_EQ(train({1, 3, 4, 2}), notFinite);
    EXPECT_EQ(train({1, 3, 4, 9}), notFinite);
    EXPECT_EQ(train({1, 3, 4}), "given sample order must list every finite value once");
    EXPECT_EQ(messageOf([&] {
                  trainOrderedClassificationDiscretizer(Criterion::SquaredError, X, {0}, y, 2, 1,
                                                        1e-7, 0, 0, {}, {1, 3, 4, 0});
              }),
              "trainOrderedClassificationDiscretizer: numeric input requires Entropy or Gini");
}
