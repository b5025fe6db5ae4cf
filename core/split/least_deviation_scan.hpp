// Least weighted absolute deviations of every prefix and every suffix of a weighted sequence,
// in plain double arithmetic. The absolute-error splitter ranks a node's cuts with them, and only
// the cuts near the best estimate are scored exactly by the wavelet tree. Bodies in
// least_deviation_scan.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace split
{

/// For targets y with non-negative weights w, the least deviation of a set of them is the
/// minimum over m of the sum of w * |y - m|, reached at any weighted median. A scan finds it for
/// all prefixes and suffixes at once: every element is put into one list sorted by target, and
/// the elements are then deleted one at a time, last position first (prefixes) or first position
/// first (suffixes), while a weighted median and the sums below it follow the deletions. Elements
/// of weight 0 add nothing and are left out. The working arrays are kept from scan to scan.
class LeastDeviationScan
{
  public:
    /// At most this many median steps per element in each pass; more happen only with very
    /// uneven weights, and would make both the scan and the error of its sums grow with count^2.
    static constexpr std::size_t kMaxStepsPerElement = 8;

    /// Scans targets[0, count) with their weights, which must be finite and non-negative.
    /// @return false, leaving the costs unusable, when a pass needed more than
    ///         kMaxStepsPerElement * count median steps, or for 2^32 elements or more
    bool scan(const float* targets, const float* weights, std::size_t count);
    /// The least deviation of the first t elements of the last scan, for 0 <= t <= count.
    double prefixCost(std::size_t t) const;
    /// The least deviation of the last t elements of the last scan, for 0 <= t <= count.
    double suffixCost(std::size_t t) const;
    /// How far any cost of the last scan can lie from the exact least deviation.
    double errorBound() const;

  private:
    /// Fills costs[t] for t = count ... 0 while deleting positions count - 1 ... 0 (fromFront
    /// false) or 0 ... count - 1 (fromFront true); false when the median took too many steps.
    bool deleteInOrder(bool fromFront, std::vector<double>& costs);

    std::size_t count = 0;
    /// Of the scanned elements, added in target order: sum of w * y, sum of w * |y|, sum of w,
    /// and max |y| over positive weights.
    double sumWeightedTarget = 0.0;
    double sumAbsWeightedTarget = 0.0;
    double sumWeight = 0.0;
    double maxAbsTarget = 0.0;
    /// Rank of each position's element in target order, or -1 for a weight of 0.
    std::vector<int> rankOf;
    /// Per rank: weight, target, and their product.
    std::vector<double> weight;
    std::vector<double> target;
    std::vector<double> weightedTarget;
    /// The list of elements not yet deleted, by rank; -1 and the number of ranks end it.
    std::vector<int> previous;
    std::vector<int> next;
    /// Sort keys: a target's ordered key above its position.
    std::vector<std::uint64_t> keys;
    std::vector<std::uint64_t> sortBuffer;
    std::vector<double> prefix;
    std::vector<double> suffix;
};

} // namespace split
