// Weighted-median wavelet tree: weighted medians and mean absolute deviations of any position
// range of a fixed weighted sequence, in time logarithmic in the number of distinct values.
// Construction and queries are in wavelet_tree_mae.cpp.
#pragma once

#include <armadillo>

#include <memory>
#include <vector>

namespace split
{

/// Result of WaveletTreeMAE::rangeStats; every field is 0 for an invalid range or one whose
/// weight is not positive.
struct RangeMedianStats
{
    /// Smallest value whose cumulative weight exceeds half the range weight, or the midpoint of
    /// it and the largest smaller value in the range when the smaller values weigh exactly half
    /// (within 1e-12).
    double median = 0.0;
    /// Sum of w * v over the range elements whose value is below median.
    double weightedValueBelow = 0.0;
    /// Sum of w * v over the whole range.
    double weightedValueSum = 0.0;
    /// Number of range elements below the chosen distinct value, minus one; 0 when there are none.
    int lowerRank = 0;
    /// Number of positions in the range.
    int count = 0;
    /// Sum of w * |v - median| over the range divided by the range weight.
    double meanAbsoluteDeviation = 0.0;
};

/// Running sums at position j of an inner node's sequence, over its first j elements.
struct WaveletEntry
{
    /// How many of them have a code <= mid and go to the left child.
    int leftCount = 0;
    /// Code of the j-th of them, the last one these sums include; -1 for j = 0. It fills what
    /// would be padding, and lets the largest code of a short range be read off directly.
    int code = -1;
    /// Their weights, added in sequence order: the left child's running sums of w, indexed
    /// by leftCount.
    double leftWeight = 0.0;
    /// Their w * v, likewise the left child's running sums of w * v.
    double leftWeightedValue = 0.0;
};

/// One node of the tree: the elements whose code (rank among the distinct values) lies in
/// [lo, hi], in their order in the sequence. Node queries take an inclusive range [l, r] of
/// this node's sequence; a node whose range is empty, or with hi < lo, answers -1 (or 0).
/// A node keeps no sums of its own sequence: those are its parent's left sums for a left child
/// and WaveletTreeMAE's prefix arrays for the root. A right child's are never needed, since
/// its highest code is its parent's, so every at-most descent settles at its parent already.
/// One array of records per node, rather than one array per sum, lets a level of a descent
/// touch one cache line per range end.
struct WaveletNode
{
    int lo = 0;
    int hi = -1;
    /// size + 1 entries for an inner node (lo < hi, non-empty sequence); none otherwise.
    std::vector<WaveletEntry> entries;
    /// Codes lo ... mid, with mid = lo + (hi - lo) / 2.
    std::unique_ptr<WaveletNode> left;
    /// Codes mid + 1 ... hi.
    std::unique_ptr<WaveletNode> right;

    /// Number of elements of [l, r] whose code is <= c.
    int countAtMost(int l, int r, int c) const;
    /// Smallest code c whose elements of code <= c in [l, r] weigh strictly more than x, for
    /// non-negative weights and 0 <= x < the range weight; -1 if the descent reaches an empty
    /// range.
    int weightedQuantileCode(int l, int r, double x) const;
    /// Code of the k-th smallest element of [l, r], for 1 <= k <= r - l + 1; -1 for an empty
    /// range or k < 1.
    int kthSmallestCode(int l, int r, int k) const;
};

/// The tree over all codes; absent when the sequence is empty.
struct WaveletRoot
{
    std::unique_ptr<WaveletNode> root;
    /// The largest code present, alphabetSize - 1.
    int maxCode = -1;

    WaveletRoot() = default;
    WaveletRoot(const WaveletRoot&) = delete;
    WaveletRoot& operator=(const WaveletRoot&) = delete;
    /// Frees the nodes in the order they were built, which is faster than the nested
    /// destructors for millions of nodes.
    ~WaveletRoot();
};

/// Range weighted-median queries over a fixed sequence of weighted floats (expected free of NaN).
/// Positions are 32-bit: the sequence must have fewer than 2^31 elements. Built once, then only
/// read; the members are exposed for inspection and must not be modified.
class WaveletTreeMAE
{
  public:
    /// @param arr the values, in position order
    /// @param weights one weight per value
    /// @throws std::invalid_argument if the lengths differ or arr has 2^31 or more elements
    WaveletTreeMAE(const arma::Row<float>& arr, const arma::Row<float>& weights);

    /// Weighted median and mean absolute deviation of the inclusive position range [l, r].
    RangeMedianStats rangeStats(int l, int r) const;
    /// Sum of w * |v - x| over [l, r] divided by the range weight; 0 for an invalid range or a
    /// weight that is not positive.
    double meanAbsoluteDeviation(int l, int r, double x) const;
    /// Sum of w * v over [l, r]; 0 for an invalid range.
    double weightedValueSum(int l, int r) const;
    /// Weight of the elements of [l, r] whose code is <= c, added as the recursion "left child
    /// + right child" from the root defines it; 0 for an invalid range.
    double weightAtMost(int l, int r, int c) const;
    /// Sum of w * v over the elements of [l, r] whose code is <= c, added likewise.
    double weightedValueAtMost(int l, int r, int c) const;
    /// Index of the largest distinct value strictly below x, or -1.
    int lastCodeBelow(double x) const;
    /// Index of the largest distinct value at most x, or -1.
    int lastCodeAtMost(double x) const;

    /// Number of distinct values.
    int alphabetSize = 0;
    int numElements = 0;
    /// The distinct values in ascending order; a value's code is its index here.
    std::vector<float> alphabet;
    arma::Row<float> arr;
    std::vector<double> doubleValues;
    std::vector<double> doubleWeights;
    /// numElements + 1 running sums of w * v in position order, starting at 0; also the root's.
    std::vector<double> weightedValuePrefix;
    /// numElements + 1 running sums of w in position order, starting at 0; also the root's.
    std::vector<double> weightPrefix;
    /// The sum of |running sum of w * v| over weightedValuePrefix, plus, for each level of the
    /// tree, the largest such sum over the entries of one node of that level. A running sum of
    /// exact terms (w * v of two floats is exact) is off by at most eps / 2 times the sum of
    /// |running sum| up to it, and an at-most sum takes at most one difference of running sums
    /// per level. So every at-most sum and range sum of w * v that a query adds up is off by at
    /// most eps times this, plus the rounding of its own additions of at most 33 differences.
    double runningSumMagnitude = 0.0;
    std::unique_ptr<WaveletRoot> tree;

  private:
    bool isValidRange(int l, int r) const;
};

} // namespace split
