// Sorted sample orders per feature, sorted once per refine call and narrowed down the tree: a
// stable filter of a sorted order is sorted, so a node's order comes from an ancestor's by one
// scan instead of a sort. Bodies in sample_orders.cpp; their use in routing training is
// care_column_order.hpp.
#pragma once

#include "refine/sample_bits.hpp"

#include <armadillo>
#include <cstdint>
#include <vector>

namespace rebranch
{

/// Per feature, the samples whose value is finite, by ascending value, equal values (+0 and -0
/// alike) by ascending sample: the order a univariate discretizer sorts its training samples in.
using SampleOrders = std::vector<std::vector<size_t>>;

/// A set of samples smaller than this fraction of the orders at hand is sorted rather than read
/// off them: the scan would cost more than the sort.
constexpr size_t kMaxFilterRatio = 8;

/// The orders of `samples` (ascending sample indices, columns of X), sorted afresh.
SampleOrders sortByEveryFeature(const arma::Mat<float>& X,
                                const std::vector<std::uint64_t>& samples);

/// The orders of the nodes on the path from the root to the node a depth-first sweep is at.
/// A node keeps orders of its own only when it holds at most half the samples of the nearest
/// node that does, so the path holds at most twice the data set per feature, and a node without
/// orders of its own reads those of an ancestor with fewer than twice its samples.
class PathSampleOrders
{
  public:
    /// The root's orders: every sample of X.
    explicit PathSampleOrders(const arma::Mat<float>& X);

    /// Steps down to a node holding `samples` (ascending), a subset of the current node's.
    void enter(const std::vector<std::uint64_t>& samples);
    /// Steps back up to the node entered before the current one.
    void leave();
    /// Orders of a superset of the current node's samples, at most twice as large.
    const SampleOrders& nearest() const;
    /// Number of samples the nearest orders were taken from.
    size_t nearestSize() const;

  private:
    struct Level
    {
        bool ownOrders = false;
        SampleOrders orders;
        size_t size = 0;
    };

    const arma::Mat<float>& X;
    std::vector<Level> levels;
    std::vector<size_t> ownerLevels;  ///< levels with orders of their own, root first
    SampleBits members; ///< the samples being filtered
};

} // namespace rebranch
