// Weighted-median wavelet tree: every query against a brute-force definition (sort, cumulative
// weight), the at-most sums against the recursion that fixes their rounding, and rangeStats
// bit for bit against the composition of the node queries it fuses.
#include "core/split/wavelet_tree_mae.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using split::RangeMedianStats;
using split::WaveletEntry;
using split::WaveletNode;
using split::WaveletTreeMAE;

namespace
{

struct Dataset
{
    std::vector<float> values;
    std::vector<float> weights;
    // Running sums of |w| * |v| and of |w|, which bound the rounding of any range sum.
    std::vector<double> absWeightedValuePrefix{0.0};
    std::vector<double> absWeightPrefix{0.0};
};

arma::Row<float> row(const std::vector<float>& v)
{
    return arma::Row<float>(v);
}

WaveletTreeMAE makeTree(const Dataset& data)
{
    return WaveletTreeMAE(row(data.values), row(data.weights));
}

// Same double bit for bit; two NaNs count as equal.
::testing::AssertionResult sameDouble(double expected, double actual)
{
    if (std::isnan(expected) && std::isnan(actual))
        return ::testing::AssertionSuccess();
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::memcpy(&a, &expected, sizeof a);
    std::memcpy(&b, &actual, sizeof b);
    if (a == b)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hexfloat << "expected " << expected << ", got "
                                         << actual;
}

::testing::AssertionResult sameStats(const RangeMedianStats& expected,
                                     const RangeMedianStats& actual)
{
    for (const auto& [e, a, field] :
         {std::tuple{expected.median, actual.median, "median"},
          std::tuple{expected.weightedValueBelow, actual.weightedValueBelow, "weightedValueBelow"},
          std::tuple{expected.weightedValueSum, actual.weightedValueSum, "weightedValueSum"},
          std::tuple{expected.meanAbsoluteDeviation,
                     actual.meanAbsoluteDeviation,
                     "meanAbsoluteDeviation"}})
    {
        const auto same = sameDouble(e, a);
        if (!same)
            return ::testing::AssertionFailure() << field << ": " << same.message();
    }
    if (expected.lowerRank != actual.lowerRank || expected.count != actual.count)
        return ::testing::AssertionFailure()
               << "lowerRank/count expected " << expected.lowerRank << "/" << expected.count
               << ", got " << actual.lowerRank << "/" << actual.count;
    return ::testing::AssertionSuccess();
}

bool isAllZero(const RangeMedianStats& s)
{
    return s.median == 0.0 && s.weightedValueBelow == 0.0 && s.weightedValueSum == 0.0 &&
           s.lowerRank == 0 && s.count == 0 && s.meanAbsoluteDeviation == 0.0;
}

// ---------------------------------------------------------------------------------------------
// Data. Exact kinds keep every weight sum exact (small integers or quarters), so the brute force
// decides medians and half splits exactly as the tree does.

enum class Kind
{
    TiesIntegerWeights,     // values 0..5, weights 0..3: ties and zero weights everywhere
    DistinctUnitWeights,    // distinct values, unit weights: the half-split midpoint is common
    DistinctQuarterWeights, // distinct values, weights 0, 1/4, ..., 5/4
    FewValuesUnitWeights,   // three distinct values
    WideWeights,            // weights over 2^-30 .. 2^30: sums depend on the order of addition
    WideValuesUnitWeights,  // values over 2^-30 .. 2^30, unit weights: order-dependent w * v
                            // sums together with frequent exact half splits
    NegativeAndInfinite,    // negative weights and infinite values
};

Dataset makeDataset(Kind kind, int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> normal(0.0f, 100.0f);
    std::uniform_int_distribution<int> small(0, 5);
    std::uniform_int_distribution<int> exponent(-30, 30);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    Dataset d;
    for (int i = 0; i < n; ++i)
    {
        float v = 0.0f;
        float w = 1.0f;
        switch (kind)
        {
            case Kind::TiesIntegerWeights:
                v = float(small(rng));
                w = float(small(rng) % 4);
                break;
            case Kind::DistinctUnitWeights:
                v = normal(rng);
                break;
            case Kind::DistinctQuarterWeights:
                v = normal(rng);
                w = float(small(rng)) / 4.0f;
                break;
            case Kind::FewValuesUnitWeights:
                v = std::array<float, 3>{-2.0f, 0.5f, 3.0f}[std::size_t(small(rng) % 3)];
                break;
            case Kind::WideWeights:
                v = normal(rng);
                w = std::ldexp(unit(rng), exponent(rng));
                break;
            case Kind::WideValuesUnitWeights:
                v = std::ldexp(unit(rng) - 0.5f, exponent(rng));
                break;
            case Kind::NegativeAndInfinite:
                v = small(rng) == 0 ? std::numeric_limits<float>::infinity() : normal(rng);
                if (small(rng) == 1)
                    v = -std::numeric_limits<float>::infinity();
                w = float(small(rng) - 1);
                break;
        }
        d.values.push_back(v);
        d.weights.push_back(w);
        d.absWeightedValuePrefix.push_back(d.absWeightedValuePrefix.back() +
                                           std::fabs(double(w)) * std::fabs(double(v)));
        d.absWeightPrefix.push_back(d.absWeightPrefix.back() + std::fabs(double(w)));
    }
    return d;
}

// Every range of a short sequence, then random ranges (one-element ones included) of a long one.
std::vector<std::pair<int, int>> rangesFor(int n, unsigned seed)
{
    std::vector<std::pair<int, int>> ranges;
    if (n <= 64)
    {
        for (int l = 0; l < n; ++l)
            for (int r = l; r < n; ++r)
                ranges.emplace_back(l, r);
        return ranges;
    }
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> position(0, n - 1);
    for (int i = 0; i < 2000; ++i)
    {
        int l = position(rng);
        int r = i % 10 == 0 ? l : position(rng);
        ranges.emplace_back(std::min(l, r), std::max(l, r));
    }
    return ranges;
}

// ---------------------------------------------------------------------------------------------
// Brute-force definitions.

struct Element
{
    double value;
    double weight;
};

std::vector<Element> sortedRange(const Dataset& d, int l, int r)
{
    std::vector<Element> elements;
    for (int i = l; i <= r; ++i)
        elements.push_back({double(d.values[std::size_t(i)]), double(d.weights[std::size_t(i)])});
    std::stable_sort(elements.begin(), elements.end(), [](const Element& a, const Element& b) {
        return a.value < b.value;
    });
    return elements;
}

// The smallest value whose cumulative weight exceeds half, or the midpoint with the largest
// smaller value present when the smaller values weigh exactly half. Non-negative weights only.
RangeMedianStats bruteForceStats(const Dataset& d, int l, int r)
{
    RangeMedianStats s;
    const auto elements = sortedRange(d, l, r);
    double total = 0.0;
    for (const auto& e : elements)
        total += e.weight;
    if (total <= 0.0)
        return s;
    const double half = 0.5 * total;
    double below = 0.0;
    std::size_t i = 0;
    while (i < elements.size())
    {
        std::size_t j = i;
        double group = 0.0;
        while (j < elements.size() && elements[j].value == elements[i].value)
            group += elements[j++].weight;
        if (below + group > half)
            break;
        below += group;
        i = j;
    }
    const double chosen = elements.at(i).value;
    s.median = chosen;
    s.lowerRank = i > 0 ? int(i) - 1 : 0;
    if (i > 0 && std::fabs(below - half) <= 1e-12)
        s.median = (elements[i - 1].value + chosen) * 0.5;
    for (const auto& e : elements)
    {
        s.weightedValueSum += e.weight * e.value;
        if (e.value < s.median)
            s.weightedValueBelow += e.weight * e.value;
        s.meanAbsoluteDeviation += e.weight * std::fabs(e.value - s.median);
    }
    s.meanAbsoluteDeviation /= total;
    s.count = r - l + 1;
    return s;
}

double bruteForceDeviation(const Dataset& d, int l, int r, double x)
{
    double total = 0.0;
    double deviation = 0.0;
    for (int i = l; i <= r; ++i)
    {
        const double w = d.weights[std::size_t(i)];
        total += w;
        deviation += w * std::fabs(double(d.values[std::size_t(i)]) - x);
    }
    return total > 0.0 ? deviation / total : 0.0;
}

// Tolerance for sums that the tree adds in another order than the brute force. Range sums are
// differences of running sums from position 0, so their error scales with everything before r.
double sumTolerance(const Dataset& d, int r, double x = 0.0)
{
    const std::size_t end = std::size_t(r) + 1;
    return 1e-12 * (d.absWeightedValuePrefix.at(end) + std::fabs(x) * d.absWeightPrefix.at(end)) +
           1e-12;
}

double rangeDifference(const std::vector<double>& prefix, int l, int r)
{
    return prefix.at(std::size_t(r) + 1) - prefix.at(std::size_t(l));
}

// The at-most sums as the recursion defines them: the left child's answer plus the right's.
// whole is the node's own range sum (for a left child, the parent's left sums over the range).
double recursiveAtMost(const WaveletNode* node,
                       int l,
                       int r,
                       int c,
                       double whole,
                       double WaveletEntry::*leftSum)
{
    if (node == nullptr || r < l || c < node->lo)
        return 0.0;
    if (c >= node->hi)
        return whole;
    const WaveletEntry& begin = node->entries.at(std::size_t(l));
    const WaveletEntry& end = node->entries.at(std::size_t(r) + 1);
    // A right child never settles whole: its highest code is this node's, above c.
    const double rightWhole = std::numeric_limits<double>::quiet_NaN();
    return recursiveAtMost(node->left.get(), begin.leftCount, end.leftCount - 1, c,
                           end.*leftSum - begin.*leftSum, leftSum) +
           recursiveAtMost(node->right.get(), l - begin.leftCount, r - end.leftCount, c,
                           rightWhole, leftSum);
}

// rangeStats composed step by step from the separate queries.
RangeMedianStats composedStats(const WaveletTreeMAE& t, int l, int r)
{
    RangeMedianStats s;
    if (!t.tree || l < 0 || r < 0 || l > r || r >= t.numElements || t.alphabetSize <= 0)
        return s;
    const double total = rangeDifference(t.weightPrefix, l, r);
    if (total <= 0.0)
        return s;
    const double half = 0.5 * total;
    const WaveletNode& root = *t.tree->root;
    const int code = root.weightedQuantileCode(l, r, half);
    if (code < 0 || code >= t.alphabetSize)
        return s;
    s.median = t.alphabet.at(std::size_t(code));
    if (code > 0)
    {
        const int g = root.countAtMost(l, r, code - 1);
        s.lowerRank = g > 0 ? g - 1 : 0;
        if (std::fabs(t.weightAtMost(l, r, code - 1) - half) <= 1e-12 && g > 0)
        {
            const int j = root.kthSmallestCode(l, r, g);
            if (j >= 0 && j < t.alphabetSize)
                s.median = (double(t.alphabet.at(std::size_t(j))) +
                            double(t.alphabet.at(std::size_t(code)))) *
                           0.5;
        }
    }
    const int e = t.lastCodeBelow(s.median);
    s.weightedValueBelow = e >= 0 ? t.weightedValueAtMost(l, r, e) : 0.0;
    s.weightedValueSum = t.weightedValueSum(l, r);
    s.count = r - l + 1;
    s.meanAbsoluteDeviation = t.meanAbsoluteDeviation(l, r, s.median);
    return s;
}

// ---------------------------------------------------------------------------------------------
// Against the brute force, on data whose weight sums are exact, so that medians compare exactly.

struct OracleCase
{
    Kind kind;
    int n;
    const char* name;
};

class WaveletOracle : public ::testing::TestWithParam<OracleCase>
{
  protected:
    void SetUp() override
    {
        data = makeDataset(GetParam().kind, GetParam().n, 7);
        ranges = rangesFor(GetParam().n, 11);
    }
    Dataset data;
    std::vector<std::pair<int, int>> ranges;
};

TEST_P(WaveletOracle, RangeStatsMatchBruteForce)
{
    const WaveletTreeMAE tree = makeTree(data);
    for (const auto& [l, r] : ranges)
    {
        const RangeMedianStats expected = bruteForceStats(data, l, r);
        const RangeMedianStats actual = tree.rangeStats(l, r);
        SCOPED_TRACE("range [" + std::to_string(l) + ", " + std::to_string(r) + "]");
        EXPECT_EQ(actual.median, expected.median);
        EXPECT_EQ(actual.count, expected.count);
        EXPECT_EQ(actual.lowerRank, expected.lowerRank);
        const double tolerance = sumTolerance(data, r, expected.median);
        EXPECT_NEAR(actual.weightedValueSum, expected.weightedValueSum, tolerance);
        EXPECT_NEAR(actual.weightedValueBelow, expected.weightedValueBelow, tolerance);
        EXPECT_NEAR(actual.meanAbsoluteDeviation, expected.meanAbsoluteDeviation, tolerance);
    }
}

TEST_P(WaveletOracle, NodeQueriesMatchBruteForce)
{
    const WaveletTreeMAE tree = makeTree(data);
    const WaveletNode& root = *tree.tree->root;
    std::vector<float> distinct = data.values;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    const int numCodes = int(distinct.size());
    std::vector<int> positionCodes;
    for (const float v : data.values)
        positionCodes.push_back(
            int(std::lower_bound(distinct.begin(), distinct.end(), v) - distinct.begin()));
    std::mt19937 rng(5);
    for (const auto& [l, r] : ranges)
    {
        SCOPED_TRACE("range [" + std::to_string(l) + ", " + std::to_string(r) + "]");
        const std::vector<int> codes(positionCodes.begin() + l, positionCodes.begin() + r + 1);
        std::vector<double> codeWeights(distinct.size(), 0.0);
        for (int i = l; i <= r; ++i)
            codeWeights.at(std::size_t(positionCodes[std::size_t(i)])) +=
                data.weights[std::size_t(i)];
        std::vector<int> sortedCodes = codes;
        std::sort(sortedCodes.begin(), sortedCodes.end());
        const int k = std::uniform_int_distribution<int>(1, r - l + 1)(rng);
        EXPECT_EQ(root.kthSmallestCode(l, r, k), sortedCodes.at(std::size_t(k) - 1));
        EXPECT_EQ(root.kthSmallestCode(l, r, 0), -1);
        EXPECT_EQ(root.kthSmallestCode(r + 1, r, 1), -1);

        const int c = std::uniform_int_distribution<int>(-1, numCodes)(rng);
        int count = 0;
        double weight = 0.0;
        double weightedValue = 0.0;
        for (int i = l; i <= r; ++i)
        {
            if (codes[std::size_t(i - l)] > c)
                continue;
            const double w = data.weights[std::size_t(i)];
            ++count;
            weight += w;
            weightedValue += w * double(data.values[std::size_t(i)]);
        }
        EXPECT_EQ(root.countAtMost(l, r, c), count) << "c = " << c;
        EXPECT_EQ(tree.weightAtMost(l, r, c), weight) << "c = " << c;
        EXPECT_NEAR(tree.weightedValueAtMost(l, r, c), weightedValue, sumTolerance(data, r))
            << "c = " << c;

        // The smallest code whose cumulative weight strictly exceeds x, for x below the total.
        double total = 0.0;
        for (double w : codeWeights)
            total += w;
        if (total <= 0.0)
            continue;
        const double x = std::uniform_int_distribution<int>(0, int(4.0 * total) - 1)(rng) / 4.0;
        int quantile = -1;
        double cumulative = 0.0;
        for (int code = 0; code < numCodes && quantile < 0; ++code)
        {
            cumulative += codeWeights[std::size_t(code)];
            if (cumulative > x)
                quantile = code;
        }
        EXPECT_EQ(root.weightedQuantileCode(l, r, x), quantile) << "x = " << x;
    }
}

TEST_P(WaveletOracle, DeviationFromAnyPointMatchesBruteForce)
{
    // Points below, between, on and above the values of each range.
    const WaveletTreeMAE tree = makeTree(data);
    for (const auto& [l, r] : ranges)
    {
        SCOPED_TRACE("range [" + std::to_string(l) + ", " + std::to_string(r) + "]");
        const double v = data.values[std::size_t(l)];
        for (double x : {v, v + 0.25, v - 1000.0, v + 1000.0})
            EXPECT_NEAR(tree.meanAbsoluteDeviation(l, r, x),
                        bruteForceDeviation(data, l, r, x),
                        sumTolerance(data, r, x))
                << "x = " << x;
    }
}

TEST_P(WaveletOracle, CodesAreRanksAmongDistinctValues)
{
    const WaveletTreeMAE tree = makeTree(data);
    std::vector<float> distinct = data.values;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_EQ(tree.alphabet, distinct);
    EXPECT_EQ(tree.alphabetSize, int(distinct.size()));
    EXPECT_EQ(tree.tree->maxCode, int(distinct.size()) - 1);
    for (std::size_t c = 0; c < distinct.size(); ++c)
    {
        const double v = distinct[c];
        EXPECT_EQ(tree.lastCodeAtMost(v), int(c));
        EXPECT_EQ(tree.lastCodeBelow(v), int(c) - 1);
        EXPECT_EQ(tree.lastCodeBelow(std::nextafter(v, HUGE_VAL)), int(c));
    }
    EXPECT_EQ(tree.lastCodeAtMost(-HUGE_VAL), -1);
    EXPECT_EQ(tree.lastCodeBelow(HUGE_VAL), int(distinct.size()) - 1);
}

INSTANTIATE_TEST_SUITE_P(
    ExactSums,
    WaveletOracle,
    ::testing::Values(OracleCase{Kind::TiesIntegerWeights, 40, "TiesIntegerWeightsAllRanges"},
                      OracleCase{Kind::DistinctUnitWeights, 40, "DistinctUnitWeightsAllRanges"},
                      OracleCase{Kind::FewValuesUnitWeights, 40, "FewValuesAllRanges"},
                      OracleCase{Kind::TiesIntegerWeights, 3000, "TiesIntegerWeightsLong"},
                      OracleCase{Kind::DistinctUnitWeights, 3000, "DistinctUnitWeightsLong"},
                      OracleCase{Kind::DistinctQuarterWeights, 3000, "QuarterWeightsLong"},
                      OracleCase{Kind::WideValuesUnitWeights, 3000, "WideValuesLong"}),
    [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------------------------
// Bit for bit: the order of additions decides ties between cuts downstream.

class WaveletBitwise : public ::testing::TestWithParam<OracleCase>
{
  protected:
    void SetUp() override
    {
        data = makeDataset(GetParam().kind, GetParam().n, 3);
        ranges = rangesFor(GetParam().n, 13);
    }
    Dataset data;
    std::vector<std::pair<int, int>> ranges;
};

TEST_P(WaveletBitwise, AtMostSumsAddInTheRecursionsOrder)
{
    const WaveletTreeMAE tree = makeTree(data);
    const WaveletNode& root = *tree.tree->root;
    std::mt19937 rng(17);
    std::uniform_int_distribution<int> code(-1, tree.alphabetSize);
    for (const auto& [l, r] : ranges)
        for (int trial = 0; trial < 4; ++trial)
        {
            const int c = code(rng);
            const double weight = rangeDifference(tree.weightPrefix, l, r);
            const double weightedValue = rangeDifference(tree.weightedValuePrefix, l, r);
            EXPECT_TRUE(
                sameDouble(recursiveAtMost(&root, l, r, c, weight, &WaveletEntry::leftWeight),
                           tree.weightAtMost(l, r, c)))
                << "weight, [" << l << ", " << r << "], c = " << c;
            EXPECT_TRUE(sameDouble(recursiveAtMost(&root, l, r, c, weightedValue,
                                                   &WaveletEntry::leftWeightedValue),
                                   tree.weightedValueAtMost(l, r, c)))
                << "weighted value, [" << l << ", " << r << "], c = " << c;
        }
}

TEST_P(WaveletBitwise, RangeStatsEqualTheComposedQueries)
{
    const WaveletTreeMAE tree = makeTree(data);
    for (const auto& [l, r] : ranges)
        EXPECT_TRUE(sameStats(composedStats(tree, l, r), tree.rangeStats(l, r)))
            << "range [" << l << ", " << r << "]";
}

INSTANTIATE_TEST_SUITE_P(
    AnyData,
    WaveletBitwise,
    ::testing::Values(OracleCase{Kind::WideWeights, 40, "WideWeightsAllRanges"},
                      OracleCase{Kind::WideWeights, 5000, "WideWeightsLong"},
                      OracleCase{Kind::WideValuesUnitWeights, 40, "WideValuesAllRanges"},
                      OracleCase{Kind::WideValuesUnitWeights, 5000, "WideValuesLong"},
                      OracleCase{Kind::DistinctUnitWeights, 5000, "DistinctUnitWeightsLong"},
                      OracleCase{Kind::TiesIntegerWeights, 5000, "TiesIntegerWeightsLong"},
                      OracleCase{Kind::NegativeAndInfinite, 40, "NegativeAndInfiniteAllRanges"},
                      OracleCase{Kind::NegativeAndInfinite, 3000, "NegativeAndInfiniteLong"}),
    [](const auto& param) { return std::string(param.param.name); });

// The rounding bound the absolute-error splitter prunes with: an at-most sum of w * v is off from
// the exact sum by at most eps * runningSumMagnitude, plus the rounding of its own additions.
// Adding 0.75 ulp to a large running sum rounds up by 0.25 ulp every time, so the running sums
// after a large value drift steadily, and a range of the small values after it sees that drift
// whole: the error reaches a fair share of the bound.
TEST(WaveletTreeMAE, AtMostSumsStayWithinTheRunningSumBound)
{
    const int n = 4000;
    const float large = std::ldexp(1.0f, 20);
    const float small = 0.75f * std::ldexp(1.0f, -32); // 0.75 ulp of a double near 2^20
    std::vector<float> values(std::size_t(n), small);
    values.front() = large;
    values.back() = 2.0f * large;
    const WaveletTreeMAE tree(row(values), row(std::vector<float>(std::size_t(n), 1.0f)));
    const double eps = std::numeric_limits<double>::epsilon();
    double largestShare = 0.0;
    for (int r = 1; r < n - 1; r += 37)
        for (int c = 0; c < tree.alphabetSize; ++c)
        {
            // Range [1, r] holds only small values, whose sum is exact in long double.
            const long double exact = (long double)(r) * (long double)(small);
            const double error = std::fabs(tree.weightedValueAtMost(1, r, c) - double(exact));
            const double bound =
                eps * tree.runningSumMagnitude + 600.0 * eps * double(exact);
            EXPECT_LE(error, bound) << "[1, " << r << "], c = " << c;
            largestShare = std::max(largestShare, error / bound);
        }
    EXPECT_GT(largestShare, 0.05);
}

// ---------------------------------------------------------------------------------------------
// Closed forms.

struct ClosedForm
{
    const char* name;
    std::vector<float> values;
    std::vector<float> weights;
    double median;
    double deviation;
};

class WaveletClosedForm : public ::testing::TestWithParam<ClosedForm>
{
};

TEST_P(WaveletClosedForm, WholeRangeMedianAndDeviation)
{
    const ClosedForm& c = GetParam();
    const WaveletTreeMAE tree(row(c.values), row(c.weights));
    const int last = int(c.values.size()) - 1;
    const RangeMedianStats s = tree.rangeStats(0, last);
    EXPECT_EQ(s.median, c.median);
    EXPECT_DOUBLE_EQ(s.meanAbsoluteDeviation, c.deviation);
    EXPECT_EQ(s.count, last + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Examples,
    WaveletClosedForm,
    ::testing::Values(
        // The two lower values weigh exactly half: midpoint of 2 and 3.
        ClosedForm{"EvenHalfSplit", {1, 2, 3, 4}, {1, 1, 1, 1}, 2.5, 1.0},
        ClosedForm{"OddCount", {1, 2, 10}, {1, 1, 1}, 2.0, 3.0},
        ClosedForm{"HeavyFirst", {1, 2}, {3, 1}, 1.0, 0.25},
        ClosedForm{"UnsortedHalfSplit", {4, 1, 3, 2}, {1, 1, 1, 1}, 2.5, 1.0},
        ClosedForm{"EqualValues", {7, 7, 7}, {1, 2, 3}, 7.0, 0.0},
        ClosedForm{"OneElement", {-3.5f}, {2}, -3.5, 0.0},
        // A weightless value is still the largest smaller value of the midpoint rule.
        ClosedForm{"ZeroWeightNeighbour", {1, 5, 9}, {1, 0, 1}, 7.0, 4.0},
        // Zero-weight elements never become the median on their own.
        ClosedForm{"ZeroWeightAbove", {1, 2, 100}, {1, 1, 0}, 1.5, 0.5},
        // Value 2 alone passes half the weight, yet the weight below it misses half by only
        // 2^-43, within the 1e-12 tolerance: midpoint. With a gap of 2^-39 it is 2 itself.
        ClosedForm{"NearHalfWithinTolerance",
                   {1, 2, 3},
                   {1, std::ldexp(1.0f, -42), 1},
                   1.5,
                   (2.0 + std::ldexp(1.0, -43)) / (2.0 + std::ldexp(1.0, -42))},
        ClosedForm{"NearHalfBeyondTolerance",
                   {1, 2, 3},
                   {1, std::ldexp(1.0f, -38), 1},
                   2.0,
                   2.0 / (2.0 + std::ldexp(1.0, -38))}),
    [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------------------------
// Invalid ranges, empty input, failures.

TEST(WaveletTreeMAE, InvalidOrWeightlessRangesGiveAllZeroRecords)
{
    const WaveletTreeMAE tree(row({1, 2, 3, 4}), row({0, 0, 1, 1}));
    for (const auto& [l, r] : std::vector<std::pair<int, int>>{
             {0, 1}, {1, 1}, {2, 1}, {0, 4}, {4, 4}, {-1, 2}, {-2, -1}})
    {
        SCOPED_TRACE("range [" + std::to_string(l) + ", " + std::to_string(r) + "]");
        EXPECT_TRUE(isAllZero(tree.rangeStats(l, r)));
        EXPECT_EQ(tree.meanAbsoluteDeviation(l, r, 2.0), 0.0);
    }
    EXPECT_EQ(tree.weightedValueSum(2, 1), 0.0);
    EXPECT_EQ(tree.weightedValueSum(0, 4), 0.0);
    EXPECT_EQ(tree.weightedValueSum(0, 1), 0.0);
    EXPECT_EQ(tree.weightedValueSum(0, 3), 7.0);
    EXPECT_FALSE(isAllZero(tree.rangeStats(1, 2)));
}

TEST(WaveletTreeMAE, EmptySequenceHasNoTreeAndAnswersZero)
{
    const WaveletTreeMAE tree{arma::Row<float>(), arma::Row<float>()};
    EXPECT_EQ(tree.tree, nullptr);
    EXPECT_EQ(tree.alphabetSize, 0);
    EXPECT_EQ(tree.numElements, 0);
    EXPECT_EQ(tree.weightPrefix, std::vector<double>{0.0});
    EXPECT_TRUE(isAllZero(tree.rangeStats(0, 0)));
    EXPECT_EQ(tree.meanAbsoluteDeviation(0, 0, 1.0), 0.0);
    EXPECT_EQ(tree.weightedValueSum(0, 0), 0.0);
    EXPECT_EQ(tree.lastCodeBelow(1.0), -1);
    EXPECT_EQ(tree.lastCodeAtMost(1.0), -1);
}

TEST(WaveletTreeMAE, WeightsOfAnotherLengthFail)
{
    try
    {
        WaveletTreeMAE tree(row({1, 2, 3}), row({1, 1}));
        FAIL() << "expected std::invalid_argument";
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_STREQ(e.what(), "WaveletTreeMAE: weights length must match arr length");
    }
}

// ---------------------------------------------------------------------------------------------
// Layout.

// One field of every entry of a node.
template <class T>
std::vector<T> field(const WaveletNode& node, T WaveletEntry::*member)
{
    std::vector<T> values;
    for (const WaveletEntry& entry : node.entries)
        values.push_back(entry.*member);
    return values;
}

TEST(WaveletTreeMAE, NodesPartitionStablyByCode)
{
    // Codes 2 0 1 2 0 split at mid 1: left keeps 0 1 0 in order, right 2 2.
    const WaveletTreeMAE tree(row({30, 10, 20, 30, 10}), row({1, 2, 3, 4, 5}));
    const WaveletNode& root = *tree.tree->root;
    EXPECT_EQ(root.lo, 0);
    EXPECT_EQ(root.hi, 2);
    EXPECT_EQ(field(root, &WaveletEntry::leftCount), (std::vector<int>{0, 0, 1, 2, 2, 3}));
    EXPECT_EQ(field(root, &WaveletEntry::leftWeight), (std::vector<double>{0, 0, 2, 5, 5, 10}));
    EXPECT_EQ(field(root, &WaveletEntry::leftWeightedValue),
              (std::vector<double>{0, 0, 20, 80, 80, 130}));
    // The left child 0 1 0 (weights 2 3 5) splits at mid 0.
    EXPECT_EQ(field(*root.left, &WaveletEntry::leftCount), (std::vector<int>{0, 1, 1, 2}));
    EXPECT_EQ(field(*root.left, &WaveletEntry::leftWeight), (std::vector<double>{0, 2, 2, 7}));
    // Entry j names the code of element j - 1 of the node's sequence.
    EXPECT_EQ(field(root, &WaveletEntry::code), (std::vector<int>{-1, 2, 0, 1, 2, 0}));
    EXPECT_EQ(field(*root.left, &WaveletEntry::code), (std::vector<int>{-1, 0, 1, 0}));
    // A leaf holds nothing: its sums are its parent's left sums.
    const WaveletNode& leaf = *root.right;
    EXPECT_EQ(leaf.lo, 2);
    EXPECT_EQ(leaf.hi, 2);
    EXPECT_TRUE(leaf.entries.empty());
    EXPECT_EQ(leaf.left, nullptr);
}

TEST(WaveletTreeMAE, FirstZeroMetStandsForBothSigns)
{
    // +0 and -0 are one distinct value; the one met first is the value reported.
    const WaveletTreeMAE negativeFirst(row({-0.0f, 1.0f, 0.0f}), row({1, 1, 1}));
    ASSERT_EQ(negativeFirst.alphabetSize, 2);
    EXPECT_TRUE(std::signbit(negativeFirst.alphabet[0]));
    EXPECT_TRUE(std::signbit(negativeFirst.rangeStats(2, 2).median));
    const WaveletTreeMAE positiveFirst(row({1.0f, 0.0f, -0.0f}), row({1, 1, 1}));
    EXPECT_FALSE(std::signbit(positiveFirst.alphabet[0]));
    EXPECT_FALSE(std::signbit(positiveFirst.rangeStats(2, 2).median));
}

TEST(WaveletTreeMAE, NaNValuesAreTolerated)
{
    // NaN has no place in the order of values; queries must still stay within the structure.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> values{3, nan, 1, 2, nan, 5, 1};
    const WaveletTreeMAE tree(row(values), row(std::vector<float>(values.size(), 1.0f)));
    for (int l = 0; l < int(values.size()); ++l)
        for (int r = l; r < int(values.size()); ++r)
            EXPECT_NO_THROW(tree.rangeStats(l, r));
}

}  // namespace
