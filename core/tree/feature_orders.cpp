// Sorting every feature once per fit and splitting the orders down the tree; see
// feature_orders.hpp.
#include "core/tree/feature_orders.hpp"

#include "core/split/radix_order.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

using common::ThreadTeam;
using discretize::OrderedSamples;

namespace orvex
{
namespace
{

// Keeps one row of sample indices per feature, where a node owns the same slots in each row. The
// constructor sorts the rows over the root's samples, split rearranges a node's slots into its
// children's, and ordered and varies read them. They share rank, which holds list positions
// between calls and child numbers while split partitions. Splitting leaves equal values in the
// parent's order, so ordered puts them in the node's own list order when the node is read. Work on
// the features is spread over the team, each share with its own scratch space.
bool isFinite(float value)
{
    return std::isfinite(static_cast<double>(value));
}

/// Sorts feature f's finite samples in [first, last), given ascending, by value; equal values
/// keep their ascending order. Leaves in keys each sample's orderedKey (upper half) and index
/// (lower half) in the new order; buffer is scratch space.
void sortByValue(const arma::Mat<float>& X, std::uint64_t f, std::uint32_t* first,
                 std::uint32_t* last, std::vector<std::uint64_t>& keys,
                 std::vector<std::uint64_t>& buffer)
{
    keys.resize(static_cast<size_t>(last - first));
    // The value's key fills the upper 32 bits, so it decides the order before the index does.
    // Sample 5 with key 9 becomes 9 * 2^32 + 5, and the mask below recovers the 5.
    for (size_t k = 0; k < keys.size(); ++k)
        keys[k] = (std::uint64_t(sample_order::orderedKey(X(f, first[k]))) << 32) | first[k];
    sample_order::sortByOrderedKey(keys, buffer);
    for (size_t k = 0; k < keys.size(); ++k)
        first[k] = static_cast<std::uint32_t>(keys[k] & 0xffffffffu);
}

} // namespace

// There is one scratch space per share, with no more shares than features or threads. A matrix
// without features still gets one share, which then has nothing to do.
FeatureOrders::FeatureOrders(const arma::Mat<float>& X, const SampleList& rootSamples,
                             ThreadTeam& team)
    : X(X), team(team), numSlots(rootSamples.size()),
      scratch(std::min<std::uint64_t>(std::max<std::uint64_t>(X.n_rows, 1), team.size()))
{
    // Orders, ranks and the lower half of the sort keys hold sample indices in 32 bits, so a
    // larger index would be cut short.
    if (X.n_cols > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("tree growth takes fewer than 2^32 samples");
    orders.resize(X.n_rows * numSlots);
    rank.resize(X.n_cols);
    tied.resize((X.n_rows * X.n_cols + 63) / 64);
    for (size_t k = 0; k < rootSamples.size(); ++k)
        rank.at(rootSamples[k]) = static_cast<std::uint32_t>(k);
    forEachFeature([&](std::uint64_t f, Scratch& own) { sortRoot(f, rootSamples, own); });
    for (Scratch& own : scratch)
        own = Scratch(); // the sort buffers are not needed again
}

template <typename Task>
void FeatureOrders::forEachFeature(Task task)
{
    // The shares interleave: with 2 shares and 5 features, share 0 takes 0, 2 and 4 and share 1
    // takes 1 and 3. A share's features run one after another, so they can reuse one scratch
    // space.
    const std::uint64_t shares = scratch.size();
    team.forEach(shares, [&](std::uint64_t share) {
        for (std::uint64_t f = share; f < X.n_rows; f += shares)
            task(f, scratch.at(share));
    });
}

void FeatureOrders::sortRoot(std::uint64_t f, const SampleList& rootSamples, Scratch& own)
{
    std::uint32_t* first = row(f);
    std::uint32_t* finiteEnd = first;
    std::vector<std::uint32_t>& missing = own.slots; // the non-finite ones, ascending
    missing.clear();
    // Finite samples are written straight into the row while missing ones wait in scratch, both in
    // the ascending order of rootSamples, which sortByValue expects.
    for (const std::uint64_t s : rootSamples)
    {
        if (isFinite(X(f, s)))
            *finiteEnd++ = static_cast<std::uint32_t>(s);
        else
            missing.push_back(static_cast<std::uint32_t>(s));
    }
    std::copy(missing.begin(), missing.end(), finiteEnd);
    sortByValue(X, f, first, finiteEnd, own.keys, own.buffer);
    markTies(f, own.keys);
}

OrderedSamples FeatureOrders::ordered(std::uint64_t f, OrderSlots node)
{
    if (f >= X.n_rows || node.begin > node.end || node.end > numSlots)
        throw std::out_of_range("FeatureOrders::ordered: no such feature or slots");
    std::uint32_t* first = row(f) + node.begin;
    std::uint32_t* last = row(f) + node.end;
    // Missing samples sit at the end of the run, so the walk back costs one step per missing
    // sample. With no finite sample it stops at first.
    std::uint32_t* finiteEnd = last;
    while (finiteEnd != first && !isFinite(X(f, finiteEnd[-1])))
        --finiteEnd;
    orderTies(f, first, finiteEnd);
    // The partition leaves missing samples in the parent's order as well, so they too are put in
    // list order.
    byRank(finiteEnd, last);
    return {first, static_cast<size_t>(finiteEnd - first), finiteEnd,
            static_cast<size_t>(last - finiteEnd)};
}

bool FeatureOrders::varies(std::uint64_t f, OrderSlots node) const
{
    if (f >= X.n_rows || node.begin > node.end || node.end > numSlots)
        throw std::out_of_range("FeatureOrders::varies: no such feature or slots");
    const std::uint32_t* first = row(f) + node.begin;
    const std::uint32_t* finiteEnd = row(f) + node.end;
    while (finiteEnd != first && !isFinite(X(f, finiteEnd[-1])))
        --finiteEnd;
    // The finite samples ascend by value, whatever the order of equal ones.
    return finiteEnd - first >= 2 && X(f, first[0]) != X(f, finiteEnd[-1]);
}

void FeatureOrders::markTies(std::uint64_t f, const std::vector<std::uint64_t>& sortedKeys)
{
    const auto mark = [&](std::uint64_t key) {
        const std::uint64_t bit = f * X.n_cols + (key & 0xffffffffu);
        tied.at(bit / 64) |= std::uint64_t(1) << (bit % 64);
    };
    for (size_t k = 1; k < sortedKeys.size(); ++k)
        if ((sortedKeys[k] >> 32) == (sortedKeys[k - 1] >> 32))
        {
            mark(sortedKeys[k - 1]);
            mark(sortedKeys[k]);
        }
}

void FeatureOrders::orderTies(std::uint64_t f, std::uint32_t* first, std::uint32_t* last)
{
    while (first != last)
    {
        if (!isTied(f, *first))
        {
            ++first;
            continue;
        }
        // A tie is known over the root's samples, so its partner may be in another node, leaving a
        // run of one here. In a run where samples 7 and 3 have ranks 4 and 1, the order becomes 3,
        // 7.
        const std::uint32_t key = sample_order::orderedKey(X(f, *first));
        std::uint32_t* runEnd = first + 1;
        while (runEnd != last && isTied(f, *runEnd) &&
               sample_order::orderedKey(X(f, *runEnd)) == key)
            ++runEnd;
        byRank(first, runEnd);
        first = runEnd;
    }
}

void FeatureOrders::byRank(std::uint32_t* first, std::uint32_t* last)
{
    // Ranks are distinct within a node, so the unstable std::sort has one possible result. Runs
    // already in order skip the sort.
    const auto before = [this](std::uint32_t a, std::uint32_t b) { return rank[a] < rank[b]; };
    if (!std::is_sorted(first, last, before))
        std::sort(first, last, before);
}

std::vector<OrderSlots> FeatureOrders::split(OrderSlots node,
                                             const std::vector<SampleList>& children)
{
    std::vector<OrderSlots> slots;
    slots.reserve(children.size());
    // Children take consecutive slots: a node at 10 to 16 with children of 4 and 2 samples gives
    // 10 to 14 and 14 to 16.
    std::uint64_t begin = node.begin;
    for (size_t k = 0; k < children.size(); ++k)
    {
        slots.push_back({begin, begin + children[k].size()});
        begin += children[k].size();
        for (const std::uint64_t s : children[k])
            rank.at(s) = static_cast<std::uint32_t>(k);
    }
    // The sizes must fill the node's slots exactly, as partition writes to places counted from
    // them.
    if (begin != node.end)
        throw std::logic_error("FeatureOrders::split: the children do not hold the node's samples");
    forEachFeature([&](std::uint64_t f, Scratch& own) { partition(f, node, slots, own); });
    // Ranks turn back into list positions only once each feature is partitioned, since partition
    // reads them as child numbers and ordered reads them as positions.
    for (const SampleList& child : children)
        for (size_t position = 0; position < child.size(); ++position)
            rank.at(child[position]) = static_cast<std::uint32_t>(position);
    return slots;
}

void FeatureOrders::partition(std::uint64_t f, OrderSlots node,
                              const std::vector<OrderSlots>& slots, Scratch& own)
{
    own.slots.resize(node.end - node.begin);
    own.cursor.resize(slots.size());
    // Cursors count from the node's first slot because the buffer holds this node alone; children
    // at 10 and 14 of a node at 10 start at 0 and 4.
    for (size_t k = 0; k < slots.size(); ++k)
        own.cursor[k] = slots[k].begin - node.begin;
    std::uint32_t* first = row(f) + node.begin;
    std::uint32_t* last = row(f) + node.end;
    // The ranks of samples far apart are read a few samples ahead, as they would wait for memory.
    constexpr std::ptrdiff_t kReadAhead = 64;
    for (const std::uint32_t* s = first; s != last; ++s)
    {
        // The test keeps s[kReadAhead] inside the node's run.
        if (last - s > kReadAhead)
            __builtin_prefetch(rank.data() + s[kReadAhead]);
        // Samples are visited in order and appended to their child's part, so each child's run
        // keeps ascending values with the missing samples last.
        own.slots.at(own.cursor.at(rank[*s])++) = *s;
    }
    std::copy(own.slots.begin(), own.slots.end(), first);
}

} // namespace orvex
