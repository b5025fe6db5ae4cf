// The weighted median of a list of weighted values in ascending order, with the mean absolute
// deviation from it, alone or for both sides of many partitions of one list. Shared by the
// categorical absolute-error criterion and the leaf refit; bodies in weighted_median.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace split
{

/// Midpoint rule: when the weight below a value equals half the total within this tolerance, the
/// median is the midpoint of that value and the one before it. It absorbs the rounding of the
/// cumulative sums so that an exact even split is recognised.
constexpr double kMedianMidpointTolerance = 1e-12;

/// Result of weightedMedian.
struct WeightedMedian
{
    double median = 0.0;
    double meanAbsDeviation = 0.0; ///< weighted sum of |v - median| divided by totalWeight
    double totalWeight = 0.0;
};

/// Weighted median of values: the smallest value whose cumulative weight (its own included)
/// exceeds half the total, or the midpoint rule above. All zeros for no values or lengths that
/// differ; zeros with the weight summed so far when a weight is negative; zeros with the total
/// when the total is not positive.
WeightedMedian weightedMedian(const std::vector<float>& values, const std::vector<float>& weights);

/// One list of weighted values ordered once, for the weighted medians of both sides of many
/// partitions of it (a one-versus-rest search splits one node in as many ways as it has
/// categories). A stable filter of an ascending sequence is ascending, so each side's order is
/// the list's order filtered, without a sort of its own. That order is the one weightedMedian
/// would use only when the list's ascending order is unique as a sequence of pairs, which
/// isExact tells; callers fall back to weightedMedian of each side otherwise.
class PartitionMedians
{
  public:
    /// @param values, weights the list, of equal lengths
    PartitionMedians(const std::vector<float>& values, const std::vector<float>& weights);

    /// True when sidesOf equals weightedMedian of each side bit for bit: no weight is negative,
    /// no value is NaN or -0, and equal values carry bit-identical weights. Then every ascending
    /// order of any sublist is the same sequence of pairs as its filtered order.
    bool isExact() const { return exact; }

    /// weightedMedian of the pairs outside and of the pairs at the given positions of the list.
    /// @param positions the distinct list positions of one side
    /// @param restSum, positionsSum each side's weights, widened and added in list order (what
    ///        weightedMedian adds up itself)
    /// Only meaningful when isExact(); std::out_of_range for a position beyond the list.
    std::pair<WeightedMedian, WeightedMedian> sidesOf(const std::vector<std::size_t>& positions,
                                                      double restSum, double positionsSum);

  private:
    /// A value and its weight, as the list holds them.
    struct Pair
    {
        float value;
        float weight;
    };

    bool exact = false;
    std::vector<Pair> ascending;                 ///< the list's pairs in ascending value order
    std::vector<std::uint32_t> rankOfPosition;   ///< where each list position is in ascending
    std::vector<std::uint8_t> inPositions;       ///< by rank: 1 at the last sidesOf's positions
    std::vector<Pair> restSide, positionsSide;   ///< each side's filtered order, reused

    /// The list's positions in ascending value order; none when the list is not exact.
    static std::optional<std::vector<std::uint32_t>>
    exactAscendingPositions(const std::vector<float>& values, const std::vector<float>& weights);
    /// weightedMedian of the first count pairs of side, given their weight sum.
    static WeightedMedian medianOfSide(const std::vector<Pair>& side, std::size_t count,
                                       double sum);
};

} // namespace split
