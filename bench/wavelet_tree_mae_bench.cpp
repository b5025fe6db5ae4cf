// Timing of WaveletTreeMAE: construction, and rangeStats under the absolute-error splitter's
// access pattern (each cut i of a node [start, end] asks for [start, i - 1] and [i, end]) and
// under random ranges. The separate node queries composed step by step serve as the baseline.
// Times are process CPU time, so that other load on the machine distorts them less.
//
// Build (from the repository root), on one line:
//   g++ -std=c++17 -O2 -ffp-contract=off -DARMA_DONT_USE_WRAPPER -DARMA_DONT_USE_BLAS
//       -DARMA_DONT_USE_LAPACK -DARMA_64BIT_WORD -I. core/split/wavelet_tree_mae.cpp
//       bench/wavelet_tree_mae_bench.cpp -o wavelet_tree_mae_bench
// Run: ./wavelet_tree_mae_bench [n]
#include "core/split/wavelet_tree_mae.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Puts four combinations of targets and weights through one routine, which builds a tree, times
// both ways of querying it over three lists of ranges, and counts where their results differ. Both
// ways are passed as callables to the same timing loop, so they carry the same loop cost. A
// checksum runs through all timings of a tree and is printed at the end, which keeps the query
// results in use.
double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

// rangeStats written as the sequence of separate node queries it stands for.
RangeMedianStats composedStats(const WaveletTreeMAE& t, int l, int r)
{
    RangeMedianStats s;
    // The null test comes first because the root is dereferenced below. Both ends of the range are
    // inclusive, so l == r is a valid range of one element.
    if (!t.tree || l < 0 || r < 0 || l > r || r >= t.numElements || t.alphabetSize <= 0)
        return s;
    // The prefix sums are offset by one: for l = 2 and r = 4 this is entry 5 minus entry 2, the
    // weight of positions 2, 3 and 4.
    const double total = t.weightPrefix.at(std::size_t(r) + 1) - t.weightPrefix.at(std::size_t(l));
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
        // g elements of the range have a smaller code than the median's. The rank is zero-based,
        // so g = 3 gives 2, while g = 0 and g = 1 both give 0.
        const int g = root.countAtMost(l, r, code - 1);
        s.lowerRank = g > 0 ? g - 1 : 0;
        // If the smaller codes hold half the weight, the median is the midpoint between the
        // largest smaller value in the range and this one. For values 1, 2, 3, 4 with unit
        // weights, half is 2; with code at value 3, the weight below is 2, g is 2, and the median
        // becomes 2.5. The tolerance is absolute, whatever the scale of the weights.
        if (std::fabs(root.weightAtMost(l, r, code - 1) - half) <= 1e-12 && g > 0)
        {
            const int j = root.kthSmallestCode(l, r, g);
            if (j >= 0 && j < t.alphabetSize)
                s.median = (double(t.alphabet.at(std::size_t(j))) +
                            double(t.alphabet.at(std::size_t(code)))) *
                           0.5;
        }
    }
    // Looked up from the final median, so this and the deviation below must follow the averaging
    // step. A negative code means there is nothing below, and the sum is 0.
    const int e = t.lastCodeBelow(s.median);
    s.weightedValueBelow = e >= 0 ? root.weightedValueAtMost(l, r, e) : 0.0;
    s.weightedValueSum = t.weightedValueSum(l, r);
    s.count = r - l + 1;
    s.meanAbsoluteDeviation = t.meanAbsoluteDeviation(l, r, s.median);
    return s;
}

bool same(const RangeMedianStats& a, const RangeMedianStats& b)
{
    // Apart from NaN matching NaN, equality is exact: a difference in the last bit counts as a
    // mismatch.
    const auto eq = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
    return eq(a.median, b.median) && eq(a.weightedValueBelow, b.weightedValueBelow) &&
           eq(a.weightedValueSum, b.weightedValueSum) && a.lowerRank == b.lowerRank &&
           a.count == b.count && eq(a.meanAbsoluteDeviation, b.meanAbsoluteDeviation);
}

// Queries of a splitter scanning `nodes` equal nodes that cover [0, n).
std::vector<std::pair<int, int>> scanQueries(int n, int nodes)
{
    std::vector<std::pair<int, int>> queries;
    // Integer division: 1000000 positions in 64 nodes give 15625 each. When n is not a multiple of
    // nodes, the remainder at the end is not queried.
    const int size = n / nodes;
    for (int node = 0; node < nodes; ++node)
    {
        const int start = node * size;
        const int end = start + size - 1;
        // Starting at start + 1 keeps both sides of each cut non-empty. A node [0, 3] gives (0,
        // 0), (1, 3), (0, 1), (2, 3), (0, 2), (3, 3).
        for (int i = start + 1; i <= end; ++i)
        {
            queries.emplace_back(start, i - 1);
            queries.emplace_back(i, end);
        }
    }
    return queries;
}

std::vector<std::pair<int, int>> randomQueries(int n, int count)
{
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> position(0, n - 1);
    std::vector<std::pair<int, int>> queries;
    for (int k = 0; k < count; ++k)
    {
        const int a = position(rng);
        const int b = position(rng);
        // Ordering the two draws keeps l <= r; equal draws give a range of one element.
        queries.emplace_back(std::min(a, b), std::max(a, b));
    }
    return queries;
}

// Returns the mean CPU time per query, the loop and the checksum additions included. The list must
// not be empty, since its size is the divisor.
template <class Query>
double nanosPerQuery(const std::vector<std::pair<int, int>>& queries, Query query, double& checksum)
{
    const double start = cpuSeconds();
    for (const auto& [l, r] : queries)
    {
        const RangeMedianStats s = query(l, r);
        checksum += s.median + s.meanAbsoluteDeviation;
    }
    return (cpuSeconds() - start) * 1e9 / double(queries.size());
}

void run(const std::string& name, const arma::Row<float>& values, const arma::Row<float>& weights)
{
    double start = cpuSeconds();
    auto owned = std::make_unique<WaveletTreeMAE>(values, weights);
    const double build = cpuSeconds() - start;
    const WaveletTreeMAE& tree = *owned;
    const int n = tree.numElements;
    std::printf("%s: n=%d sigma=%d build %.3f s\n", name.c_str(), n, tree.alphabetSize, build);

    const auto fast = [&](int l, int r) { return tree.rangeStats(l, r); };
    const auto composed = [&](int l, int r) { return composedStats(tree, l, r); };
    double checksum = 0.0;
    const std::vector<std::pair<std::string, std::vector<std::pair<int, int>>>> patterns{
        {"root scan", scanQueries(n, 1)},
        {"scan of 64 nodes", scanQueries(n, 64)},
        {"random ranges", randomQueries(n, 200000)}};
    for (const auto& [pattern, queries] : patterns)
    {
        // The baseline on a prefix of the queries, so slow runs stay short.
        const std::size_t sampleSize = std::min<std::size_t>(queries.size(), 200000);
        // The one-call figure averages the whole list, the baseline only this prefix. In a root
        // scan of 1000000 positions, that is the first 100000 cuts, whose left ranges are the
        // short ones.
        const std::vector<std::pair<int, int>> sample(
            queries.begin(), queries.begin() + std::ptrdiff_t(sampleSize));
        const double fastNs = nanosPerQuery(queries, fast, checksum);
        const double composedNs = nanosPerQuery(sample, composed, checksum);
        std::size_t mismatches = 0;
        // Compared outside the timed loops. The step is odd, so in the scans the checked queries
        // alternate between left sides (0, 14) and right sides (7, 21).
        for (std::size_t k = 0; k < sample.size(); k += 7)
            mismatches += same(fast(sample[k].first, sample[k].second),
                               composed(sample[k].first, sample[k].second))
                              ? 0
                              : 1;
        std::printf("  %-17s rangeStats %7.1f ns/query   composed queries %7.1f ns/query   "
                    "mismatches %zu\n",
                    pattern.c_str(),
                    fastNs,
                    composedNs,
                    mismatches);
    }
    start = cpuSeconds();
    // From here on the reference tree dangles, so any further query must go above this line.
    owned.reset();
    std::printf("  destruction %.3f s (checksum %g)\n", cpuSeconds() - start, checksum);
}

}  // namespace

int main(int argc, char** argv)
{
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000000;
    std::mt19937 rng(1);
    std::normal_distribution<float> normal(0.0f, 1000.0f);
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_real_distribution<float> unit(0.5f, 2.0f);
    const auto size = arma::uword(n);
    arma::Row<float> continuous(size);
    arma::Row<float> tenValues(size);
    arma::Row<float> ones(size, arma::fill::ones);
    arma::Row<float> randomWeights(size);
    for (int i = 0; i < n; ++i)
    {
        // All three draws share one engine, so adding, removing or reordering a draw changes every
        // data set that follows from the seed.
        continuous(std::size_t(i)) = normal(rng);
        tenValues(std::size_t(i)) = float(digit(rng));
        randomWeights(std::size_t(i)) = unit(rng);
    }
    run("continuous targets, unit weights", continuous, ones);
    run("continuous targets, random weights", continuous, randomWeights);
    run("ten distinct targets, unit weights", tenValues, ones);
    run("ten distinct targets, random weights", tenValues, randomWeights);
    return 0;
}
