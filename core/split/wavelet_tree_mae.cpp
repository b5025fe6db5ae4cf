// Construction and queries of WaveletTreeMAE; the structure and its contract are described in
// wavelet_tree_mae.hpp.
#include "core/split/wavelet_tree_mae.hpp"

#include "core/split/radix_order.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>

namespace split
{

namespace
{

// Positions and codes are 32-bit signed integers, and position n + 1 must still fit.
constexpr std::size_t kMaxElements = std::size_t(1) << 31;

// A weight below the chosen value that differs from half the range weight by no more than this
// counts as an exact half split, so that rounding in the prefix sums cannot hide a tie.
constexpr double kMidpointTolerance = 1e-12;

// Up to this many elements, the largest code of a node range is read from its entries rather
// than found by a descent.
constexpr int kDirectMaxElements = 16;

// Codes are below 2^31, so a root-to-leaf path crosses at most 31 inner nodes.
constexpr int kMaxLevels = 64;

// One element of a node's sequence while the tree is built.
struct Element
{
    int code;
    double weight;
    double weightedValue;
};

// Totals over the range elements whose code is at most some c. No default member values, so
// that arrays of them stay uninitialized; a single one is zeroed with {}.
struct AtMostSums
{
    int count;
    double weight;
    double weightedValue;
};

// Index into a prefix array; a negative position becomes huge and fails the bounds check.
inline std::size_t pos(int p)
{
    return static_cast<std::size_t>(p);
}

// Distinct values in ascending order (as an ordered set filled in position order would keep
// them, so the first of +0 and -0 met stands for both) and the code of every position.
void encodeValues(const arma::Row<float>& arr,
                  std::vector<float>& alphabet,
                  std::vector<int>& codes)
{
    const std::size_t n = arr.n_elem;
    codes.assign(n, 0);
    const float* values = arr.memptr();
    const bool hasNaN = std::any_of(values, values + n, [](float v) { return std::isnan(v); });
    if (hasNaN)
    {
        // NaN breaks the strict order a sort needs; an ordered set stays well defined.
        const std::set<float> distinct(values, values + n);
        alphabet.assign(distinct.begin(), distinct.end());
        const int last = static_cast<int>(alphabet.size()) - 1;
        for (std::size_t i = 0; i < n; ++i)
        {
            const auto it = std::lower_bound(alphabet.begin(), alphabet.end(), values[i]);
            codes.at(i) = std::min(static_cast<int>(it - alphabet.begin()), last);
        }
        return;
    }
    std::vector<std::uint64_t> keys(n);
    for (std::size_t i = 0; i < n; ++i)
        keys[i] = (std::uint64_t(sample_order::orderedKey(values[i])) << 32) | std::uint64_t(i);
    sample_order::sortByOrderedKey(keys);
    alphabet.clear();
    int code = -1;
    std::uint64_t previousValue = 0;
    for (std::size_t k = 0; k < n; ++k)
    {
        const std::size_t position = keys[k] & 0xffffffffu;
        const std::uint64_t valueBits = keys[k] >> 32;
        if (k == 0 || valueBits != previousValue)
        {
            alphabet.push_back(values[position]);
            previousValue = valueBits;
            ++code;
        }
        codes.at(position) = code;
    }
}

// Builds node over seq[0, k). The children's sequences are written to scratch (left-going
// elements) and compacted to the front of seq (right-going ones), so each child reuses the
// other half of the two buffers as its own scratch space. levelMagnitude[depth] is raised to the
// node's sum of |running sum of w * v| over its entries.
void buildNode(WaveletNode& node,
               Element* seq,
               Element* scratch,
               std::size_t k,
               int lo,
               int hi,
               std::size_t depth,
               std::vector<double>& levelMagnitude)
{
    node.lo = lo;
    node.hi = hi;
    if (k == 0 || hi <= lo)
        return;
    const int mid = lo + (hi - lo) / 2;
    node.entries.reserve(k + 1);
    WaveletEntry running;
    node.entries.push_back(running);
    std::size_t numLeft = 0;
    std::size_t numRight = 0;
    double magnitude = 0.0;
    for (std::size_t i = 0; i < k; ++i)
    {
        const Element element = seq[i];
        running.code = element.code;
        if (element.code <= mid)
        {
            ++running.leftCount;
            running.leftWeight += element.weight;
            running.leftWeightedValue += element.weightedValue;
            scratch[numLeft++] = element;
        }
        else
        {
            seq[numRight++] = element;
        }
        node.entries.push_back(running);
        magnitude += std::fabs(running.leftWeightedValue);
    }
    if (levelMagnitude.size() <= depth)
        levelMagnitude.resize(depth + 1, 0.0);
    levelMagnitude[depth] = std::max(levelMagnitude[depth], magnitude);
    node.left = std::make_unique<WaveletNode>();
    buildNode(*node.left, scratch, seq + numRight, numLeft, lo, mid, depth + 1, levelMagnitude);
    node.right = std::make_unique<WaveletNode>();
    buildNode(*node.right, seq, scratch + numLeft, numRight, mid + 1, hi, depth + 1,
              levelMagnitude);
}

inline double rangeSum(const std::vector<double>& prefix, int l, int r)
{
    return prefix.at(pos(r) + 1) - prefix.at(pos(l));
}

// How the range [l, r] of an inner node splits between its children.
struct Split
{
    int leftBegin;  // leftCount at l
    int leftEnd;    // leftCount at r + 1
    // The left part [leftBegin, leftEnd - 1] of the left child, whole: the same differences
    // of the same running sums as the left child's own prefix sums would give.
    AtMostSums left;
};

inline Split splitRange(const WaveletNode& node, int l, int r)
{
    const WaveletEntry& begin = node.entries.at(pos(l));
    const WaveletEntry& end = node.entries.at(pos(r) + 1);
    return {begin.leftCount,
            end.leftCount,
            {end.leftCount - begin.leftCount,
             end.leftWeight - begin.leftWeight,
             end.leftWeightedValue - begin.leftWeightedValue}};
}

// One inner level of the weight descent toward the median's code. The at-most sums that
// rangeStats needs follow the same nodes, so their loads are kept here instead of repeated.
// Left uninitialized (no default member values) so that a query does not clear the whole
// record array, which cost as much as a tenth of a query.
struct DescentLevel
{
    const WaveletNode* node;
    int leftBegin;
    int leftEnd;
    double leftWeight;
    double leftWeightedValue;
    bool wentRight;

    Split split() const
    {
        return {leftBegin, leftEnd, {leftEnd - leftBegin, leftWeight, leftWeightedValue}};
    }
};

struct MedianDescent
{
    std::array<DescentLevel, kMaxLevels> levels;
    int depth = 0;
    int code = -1;
};

// The weighted-quantile descent, recording every inner level it crosses.
void descend(const WaveletNode* node, int l, int r, double x, MedianDescent& path)
{
    while (node != nullptr && r >= l)
    {
        if (node->lo == node->hi)
        {
            path.code = node->lo;
            return;
        }
        if (path.depth >= kMaxLevels)
            throw std::runtime_error("WaveletTreeMAE: tree deeper than its codes allow");
        // The child's node record is another likely cache miss; start it alongside the entries.
        __builtin_prefetch(node->left.get());
        __builtin_prefetch(node->right.get());
        const Split split = splitRange(*node, l, r);
        const bool wentRight = !(x < split.left.weight);
        path.levels[pos(path.depth++)] = {node,
                                          split.leftBegin,
                                          split.leftEnd,
                                          split.left.weight,
                                          split.left.weightedValue,
                                          wentRight};
        // Selects rather than branches: the side taken is as good as random, so a branch would
        // be mispredicted on about half of the levels.
        const WaveletNode* next = wentRight ? node->right.get() : node->left.get();
        l = wentRight ? l - split.leftBegin : split.leftBegin;
        r = wentRight ? r - split.leftEnd : split.leftEnd - 1;
        x = wentRight ? x - split.left.weight : x;
        node = next;
    }
}

inline void addInFront(const AtMostSums& term, AtMostSums& sums)
{
    sums.count += term.count;
    sums.weight = term.weight + sums.weight;
    sums.weightedValue = term.weightedValue + sums.weightedValue;
}

// The at-most sums just below the descent's code and up to it, in one pass from the deepest
// recorded level up. Below the code: the left part of every level where the descent went right,
// and nothing else. Up to the code: the whole range of the shallowest path node whose codes all
// lie at or below it, plus the left parts above that node. That node is the root (whose sums are
// rootRange) or the left child of the level above it: a right child shares its parent's highest
// code, so the level above would lie at or below the code as well.
void foldAroundCode(const MedianDescent& path,
                    int code,
                    const AtMostSums& rootRange,
                    AtMostSums& below,
                    AtMostSums& upTo)
{
    // Under a node whose highest code is `code` the path keeps going right, so these nodes are
    // the deepest levels; the leaf at the end of the path is the node below the last level.
    int stop = path.depth;
    while (stop > 0 && path.levels[pos(stop - 1)].node->hi == code)
        --stop;
    upTo = stop > 0 ? path.levels[pos(stop - 1)].split().left : rootRange;
    below = AtMostSums{};
    for (int d = path.depth - 1; d >= 0; --d)
    {
        const DescentLevel& level = path.levels[pos(d)];
        if (!level.wentRight || level.leftEnd <= level.leftBegin)
            continue;
        const AtMostSums leftPart = level.split().left;
        addInFront(leftPart, below);
        if (d < stop)
            addInFront(leftPart, upTo);
    }
}

// Code of the largest range element below the descent's code: the largest code in the left
// part of the deepest level where the descent went right with a non-empty left part. That level
// is where the paths of the two codes part, so the part is usually a handful of elements, whose
// codes the left child's entries hold; a longer part is descended.
int largestCodeBelow(const MedianDescent& path)
{
    int d = path.depth - 1;
    while (d >= 0 &&
           !(path.levels[pos(d)].wentRight &&
             path.levels[pos(d)].leftEnd > path.levels[pos(d)].leftBegin))
        --d;
    if (d < 0)
        return -1;
    const DescentLevel& level = path.levels[pos(d)];
    const WaveletNode* left = level.node->left.get();
    if (left == nullptr)
        return -1;
    const int count = level.leftEnd - level.leftBegin;
    if (left->lo == left->hi)
        return left->lo;
    if (count > kDirectMaxElements)
        return left->kthSmallestCode(level.leftBegin, level.leftEnd - 1, count);
    // Entry j + 1 holds the code of element j.
    int largest = -1;
    for (int j = level.leftBegin; j < level.leftEnd; ++j)
        largest = std::max(largest, left->entries.at(pos(j) + 1).code);
    return largest;
}

// The whole range [l, r] of the root, whose running sums are the tree's.
AtMostSums rootSums(const WaveletTreeMAE& tree, int l, int r)
{
    return {r - l + 1,
            rangeSum(tree.weightPrefix, l, r),
            rangeSum(tree.weightedValuePrefix, l, r)};
}

// At-most sums for code c over [l, r] of the root, as the recursion "left child + right child"
// defines them: only one child descends, the other is settled at once (nothing, or its whole
// range), so the terms met on the way down are added innermost first. The recorded levels of
// path, if given, are reused for as long as c's path agrees with the descent.
AtMostSums atMostFromRoot(const MedianDescent* path,
                          const WaveletNode* node,
                          int l,
                          int r,
                          int c,
                          const AtMostSums& rootRange)
{
    std::array<AtMostSums, kMaxLevels> terms;
    int numTerms = 0;
    AtMostSums sums{};
    // The whole range of the current node: the root's, then always a left child's, because the
    // descent settles before it would enter a right child with c at or above its highest code.
    AtMostSums whole = rootRange;
    bool onPath = path != nullptr;
    for (int depth = 0; node != nullptr; ++depth)
    {
        if (r < l || c < node->lo)
            break;
        if (c >= node->hi)
        {
            sums = whole;
            break;
        }
        if (depth >= kMaxLevels)
            throw std::runtime_error("WaveletTreeMAE: tree deeper than its codes allow");
        const bool cached = onPath && depth < path->depth;
        const DescentLevel* level = cached ? &path->levels[pos(depth)] : nullptr;
        const Split split = cached ? level->split() : splitRange(*node, l, r);
        const int mid = node->lo + (node->hi - node->lo) / 2;
        if (c <= mid)
        {
            onPath = cached && !level->wentRight;
            whole = split.left;
            node = node->left.get();
            l = split.leftBegin;
            r = split.leftEnd - 1;
            continue;
        }
        // The left child lies wholly at or below c.
        onPath = cached && level->wentRight;
        if (split.left.count > 0)
            terms[pos(numTerms++)] = split.left;
        node = node->right.get();
        l -= split.leftBegin;
        r -= split.leftEnd;
    }
    while (numTerms > 0)
        addInFront(terms[pos(--numTerms)], sums);
    return sums;
}

// At-most sums for code c over [l, r], a valid range, from the root without a recorded descent.
AtMostSums atMostOf(const WaveletTreeMAE& tree, int l, int r, int c)
{
    return atMostFromRoot(nullptr, tree.tree->root.get(), l, r, c, rootSums(tree, l, r));
}

// Index of the first alphabet entry in [first, last) for which pred fails, minus one.
template <class Pred>
int lastCodeWhere(const std::vector<float>& alphabet,
                  std::size_t first,
                  std::size_t last,
                  Pred pred)
{
    const auto begin = alphabet.begin();
    const auto it = std::partition_point(begin + static_cast<std::ptrdiff_t>(first),
                                         begin + static_cast<std::ptrdiff_t>(last),
                                         pred);
    return static_cast<int>(it - begin) - 1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Node queries.

int WaveletNode::countAtMost(int l, int r, int c) const
{
    const WaveletNode* node = this;
    int count = 0;
    while (node != nullptr)
    {
        if (r < l || c < node->lo)
            break;
        if (c >= node->hi)
        {
            count += r - l + 1;
            break;
        }
        const int mid = node->lo + (node->hi - node->lo) / 2;
        const int leftBegin = node->entries.at(pos(l)).leftCount;
        const int leftEnd = node->entries.at(pos(r) + 1).leftCount;
        if (c <= mid)
        {
            node = node->left.get();
            l = leftBegin;
            r = leftEnd - 1;
            continue;
        }
        count += leftEnd - leftBegin;
        node = node->right.get();
        l -= leftBegin;
        r -= leftEnd;
    }
    return count;
}

int WaveletNode::weightedQuantileCode(int l, int r, double x) const
{
    const WaveletNode* node = this;
    while (node != nullptr && r >= l)
    {
        if (node->lo == node->hi)
            return node->lo;
        const Split split = splitRange(*node, l, r);
        if (x < split.left.weight)
        {
            node = node->left.get();
            l = split.leftBegin;
            r = split.leftEnd - 1;
        }
        else
        {
            x -= split.left.weight;
            node = node->right.get();
            l -= split.leftBegin;
            r -= split.leftEnd;
        }
    }
    return -1;
}

int WaveletNode::kthSmallestCode(int l, int r, int k) const
{
    const WaveletNode* node = this;
    while (node != nullptr && r >= l && k > 0)
    {
        if (node->lo == node->hi)
            return node->lo;
        const int leftBegin = node->entries.at(pos(l)).leftCount;
        const int leftEnd = node->entries.at(pos(r) + 1).leftCount;
        const int leftCount = leftEnd - leftBegin;
        if (leftCount < k)
        {
            k -= leftCount;
            node = node->right.get();
            l -= leftBegin;
            r -= leftEnd;
        }
        else
        {
            node = node->left.get();
            l = leftBegin;
            r = leftEnd - 1;
        }
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Construction.

WaveletTreeMAE::WaveletTreeMAE(const arma::Row<float>& values, const arma::Row<float>& weights)
    : arr(values)
{
    const std::size_t n = arr.n_elem;
    if (weights.n_elem != n)
        throw std::invalid_argument("WaveletTreeMAE: weights length must match arr length");
    if (n >= kMaxElements)
        throw std::invalid_argument("WaveletTreeMAE: arr has " + std::to_string(n) +
                                    " elements, but positions are 32-bit and allow at most " +
                                    std::to_string(kMaxElements - 1));
    numElements = static_cast<int>(n);

    doubleValues.resize(n);
    doubleWeights.resize(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        doubleValues[i] = double(arr(i));
        doubleWeights[i] = double(weights(i));
    }

    std::vector<int> codes;
    encodeValues(arr, alphabet, codes);
    alphabetSize = static_cast<int>(alphabet.size());

    weightPrefix.resize(n + 1);
    weightedValuePrefix.resize(n + 1);
    weightPrefix[0] = 0.0;
    weightedValuePrefix[0] = 0.0;
    for (std::size_t i = 0; i < n; ++i)
    {
        weightPrefix[i + 1] = weightPrefix[i] + doubleWeights[i];
        weightedValuePrefix[i + 1] = weightedValuePrefix[i] + doubleWeights[i] * doubleValues[i];
        runningSumMagnitude += std::fabs(weightedValuePrefix[i + 1]);
    }

    if (n == 0 || alphabetSize == 0)
        return;
    std::vector<Element> sequence(n);
    std::vector<Element> scratch(n);
    int maxCode = 0;
    for (std::size_t i = 0; i < n; ++i)
    {
        sequence[i] = {codes[i], doubleWeights[i], doubleWeights[i] * doubleValues[i]};
        maxCode = std::max(maxCode, codes[i]);
    }
    tree = std::make_unique<WaveletRoot>();
    tree->maxCode = maxCode;
    tree->root = std::make_unique<WaveletNode>();
    std::vector<double> levelMagnitude;
    buildNode(*tree->root, sequence.data(), scratch.data(), n, 0, maxCode, 0, levelMagnitude);
    for (const double magnitude : levelMagnitude)
        runningSumMagnitude += magnitude;
}

WaveletRoot::~WaveletRoot()
{
    // Pre-order, as buildNode allocated them: each release touches memory next to the last one.
    // A path has at most kMaxLevels nodes, so the pending siblings fit in a fixed stack and
    // nothing here allocates; a node that would not fit is freed by its own destructor.
    std::array<std::unique_ptr<WaveletNode>, 2 * kMaxLevels> pending;
    std::size_t numPending = 0;
    pending[numPending++] = std::move(root);
    while (numPending > 0)
    {
        std::unique_ptr<WaveletNode> node = std::move(pending[--numPending]);
        if (node == nullptr || numPending + 2 > pending.size())
            continue;
        pending[numPending++] = std::move(node->right);
        pending[numPending++] = std::move(node->left);
        // In allocation order too, before the children it was allocated ahead of.
        std::vector<WaveletEntry>().swap(node->entries);
    }
}

// ---------------------------------------------------------------------------------------------
// Range queries.

bool WaveletTreeMAE::isValidRange(int l, int r) const
{
    return tree != nullptr && l >= 0 && r >= 0 && r >= l && r < numElements;
}

int WaveletTreeMAE::lastCodeBelow(double x) const
{
    return lastCodeWhere(alphabet, 0, alphabet.size(), [x](float a) { return double(a) < x; });
}

int WaveletTreeMAE::lastCodeAtMost(double x) const
{
    return lastCodeWhere(alphabet, 0, alphabet.size(), [x](float a) { return double(a) <= x; });
}

double WaveletTreeMAE::weightedValueSum(int l, int r) const
{
    if (!isValidRange(l, r))
        return 0.0;
    return rangeSum(weightedValuePrefix, l, r);
}

double WaveletTreeMAE::weightAtMost(int l, int r, int c) const
{
    if (!isValidRange(l, r))
        return 0.0;
    return atMostOf(*this, l, r, c).weight;
}

double WaveletTreeMAE::weightedValueAtMost(int l, int r, int c) const
{
    if (!isValidRange(l, r))
        return 0.0;
    return atMostOf(*this, l, r, c).weightedValue;
}

double WaveletTreeMAE::meanAbsoluteDeviation(int l, int r, double x) const
{
    if (!isValidRange(l, r))
        return 0.0;
    const double totalWeight = rangeSum(weightPrefix, l, r);
    if (totalWeight <= 0.0)
        return 0.0;
    const int below = lastCodeBelow(x);
    double weightBelow = 0.0;
    double sumBelow = 0.0;
    if (below >= 0)
    {
        const AtMostSums sums = atMostOf(*this, l, r, below);
        weightBelow = sums.weight;
        sumBelow = sums.weightedValue;
    }
    const int atMost = lastCodeAtMost(x);
    double weightAbove = totalWeight;
    double sumAtMostX = 0.0;
    if (atMost >= 0)
    {
        const AtMostSums sums = atMostOf(*this, l, r, atMost);
        weightAbove = totalWeight - sums.weight;
        sumAtMostX = sums.weightedValue;
    }
    // Elements equal to x contribute nothing; the order of these operations is part of the result.
    return (weightBelow * x - sumBelow + (weightedValueSum(l, r) - sumAtMostX) - weightAbove * x) /
           totalWeight;
}

// rangeStats returns exactly what the composition of the node queries gives (weightedQuantileCode,
// countAtMost, weightAtMost, kthSmallestCode, lastCodeBelow, weightedValueAtMost, then
// meanAbsoluteDeviation at the median), but walks the tree once: the at-most sums for the codes
// just below and at the median's code add up the same left-child terms of the same descent.
RangeMedianStats WaveletTreeMAE::rangeStats(int l, int r) const
{
    RangeMedianStats stats;
    if (!isValidRange(l, r) || r - l + 1 <= 0 || alphabetSize <= 0)
        return stats;
    const AtMostSums wholeRange = rootSums(*this, l, r);
    const double totalWeight = wholeRange.weight;
    if (totalWeight <= 0.0)
        return stats;
    const double half = 0.5 * totalWeight;

    MedianDescent path;
    descend(tree->root.get(), l, r, half, path);
    const int code = path.code;
    if (code < 0 || code >= alphabetSize)
        return stats;

    AtMostSums belowCode{};
    AtMostSums upToCode{};
    foldAroundCode(path, code, wholeRange, belowCode, upToCode);

    double median = double(alphabet.at(pos(code)));
    // Codes of the largest alphabet values below and at most the median.
    int below = code - 1;
    int atMost = code;
    if (code > 0)
    {
        const int numBelow = belowCode.count;
        stats.lowerRank = numBelow > 0 ? numBelow - 1 : 0;
        if (std::fabs(belowCode.weight - half) <= kMidpointTolerance && numBelow > 0)
        {
            // The numBelow-th smallest code of the range.
            const int previous = largestCodeBelow(path);
            if (previous >= 0 && previous < alphabetSize)
            {
                median = (double(alphabet.at(pos(previous))) + median) * 0.5;
                if (std::isnan(median))
                {
                    below = -1;
                    atMost = -1;
                }
                else
                {
                    // The midpoint lies between the two values, so both searches end in between.
                    const std::size_t first = pos(previous);
                    const std::size_t last = pos(code) + 1;
                    below = lastCodeWhere(alphabet, first, last, [median](float a) {
                        return double(a) < median;
                    });
                    atMost = lastCodeWhere(alphabet, first, last, [median](float a) {
                        return double(a) <= median;
                    });
                }
            }
        }
    }

    const auto sumsFor = [&](int c) {
        if (c == code - 1)
            return belowCode;
        if (c == code)
            return upToCode;
        return atMostFromRoot(&path, tree->root.get(), l, r, c, wholeRange);
    };
    AtMostSums sumsBelow{};
    if (below >= 0)
        sumsBelow = sumsFor(below);
    AtMostSums sumsAtMost{};
    if (atMost >= 0)
        sumsAtMost = atMost == below ? sumsBelow : sumsFor(atMost);

    const double rangeValueSum = wholeRange.weightedValue;
    const double weightAbove = atMost >= 0 ? totalWeight - sumsAtMost.weight : totalWeight;
    stats.median = median;
    stats.weightedValueBelow = below >= 0 ? sumsBelow.weightedValue : 0.0;
    stats.weightedValueSum = rangeValueSum;
    stats.count = r - l + 1;
    stats.meanAbsoluteDeviation = (sumsBelow.weight * median - sumsBelow.weightedValue +
                                   (rangeValueSum - sumsAtMost.weightedValue) -
                                   weightAbove * median) /
                                  totalWeight;
    return stats;
}

} // namespace split
