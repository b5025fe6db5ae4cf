// The samples of every node of a growing tree, in each feature's training order: every feature
// is sorted once per fit, and a split hands each child its share of the parent's orders by a
// stable partition, in linear time. Bodies in feature_orders.cpp.
#pragma once

#include "core/common/thread_team.hpp"
#include "core/discretize/univariate_discretizer.hpp"

#include <armadillo>
#include <cstdint>
#include <vector>

namespace orvex
{

/// Sample indices (columns of the feature matrix) of one node, in the order its statistics add up.
using SampleList = std::vector<std::uint64_t>;

/// Where a node's samples lie in every feature's order: the same slots for every feature.
struct OrderSlots
{
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

/// Per feature, one row of sample indices (4 bytes each) in which every node of the tree holds
/// a run of slots. A node's run of a feature holds its finite samples by ascending value, then
/// its non-finite ones; equal values, and the non-finite samples, come in the order of the node's
/// sample list, as sorting the node's own copy of the feature would put them.
class FeatureOrders
{
  public:
    /// Sorts every feature of X over the root's samples, which must ascend. The features are
    /// sorted, and later split, on the team's threads.
    /// @param X features x samples, fewer than 2^32 samples
    FeatureOrders(const arma::Mat<float>& X, const SampleList& rootSamples,
                  common::ThreadTeam& team);

    /// The root's slots.
    OrderSlots root() const { return {0, numSlots}; }

    /// The node's samples in feature f's training order. Equal values a split left in the
    /// parent's order are put in the node's first; a node's features may be read concurrently.
    discretize::OrderedSamples ordered(std::uint64_t f, OrderSlots node);

    /// Whether feature f takes two finite values or more among the node's samples; reads only
    /// the ends of the node's order and its missing samples.
    bool varies(std::uint64_t f, OrderSlots node) const;

    /// Partitions the node's slots into its children's, in the order of `children`, whose lists
    /// together hold the node's samples; returns each child's slots.
    std::vector<OrderSlots> split(OrderSlots node, const std::vector<SampleList>& children);

  private:
    /// Scratch space of one thread's share of the features.
    struct Scratch
    {
        std::vector<std::uint32_t> slots;  ///< a split's partition buffer, or the missing samples
        std::vector<std::uint64_t> cursor; ///< per child, its next free slot
        std::vector<std::uint64_t> keys;   ///< a sort's keys
        std::vector<std::uint64_t> buffer; ///< a sort's second buffer
    };

    /// Runs task(f, scratch) for every feature on the team, each share of the features with
    /// its own scratch space, kept from call to call.
    template <typename Task>
    void forEachFeature(Task task);
    /// Sorts feature f over the root's samples.
    void sortRoot(std::uint64_t f, const SampleList& rootSamples, Scratch& scratch);
    /// Partitions feature f's slots of the node by the child that rank names for each sample.
    void partition(std::uint64_t f, OrderSlots node, const std::vector<OrderSlots>& slots,
                   Scratch& scratch);
    /// Feature f's row of slots.
    std::uint32_t* row(std::uint64_t f) { return orders.data() + f * numSlots; }
    const std::uint32_t* row(std::uint64_t f) const { return orders.data() + f * numSlots; }
    /// Sorts each run of equal values among the finite samples by rank.
    void orderTies(std::uint64_t f, std::uint32_t* first, std::uint32_t* last);
    /// Marks the samples whose value of feature f another sample shares; `sortedKeys` are f's
    /// finite samples as sorted by sortByValue.
    void markTies(std::uint64_t f, const std::vector<std::uint64_t>& sortedKeys);
    /// Whether another root sample has sample s's value of feature f.
    bool isTied(std::uint64_t f, std::uint32_t s) const
    {
        const std::uint64_t bit = f * X.n_cols + s;
        return (tied[bit / 64] >> (bit % 64)) & 1u;
    }
    /// Sorts the samples by rank.
    void byRank(std::uint32_t* first, std::uint32_t* last);

    const arma::Mat<float>& X;
    common::ThreadTeam& team;
    std::uint64_t numSlots;
    std::vector<std::uint32_t> orders;  ///< X.n_rows rows of numSlots sample indices
    /// Per sample, its position in its node's sample list; during a split, its child's.
    std::vector<std::uint32_t> rank;
    std::vector<Scratch> scratch;       ///< one per share of the features
    /// One bit per feature and sample, set where isTied: only those need the value read to find
    /// the runs of equal values, and on continuous features they are few.
    std::vector<std::uint64_t> tied;
};

} // namespace orvex
