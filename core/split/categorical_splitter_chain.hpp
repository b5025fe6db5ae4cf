// The one-versus-rest search of a decision chain, from statistics kept per category. A chain
// only ever searches the off side of its last split, so the samples still in it are one set that
// shrinks: each category's on-side statistics are added up once, from its sample list, and again
// only when a split takes some of its samples away. The off side of a candidate is the node's
// sums minus the category's; where those differences are exact (OrderFreeSum) the gains are the
// sample lists' gains bit for bit, and elsewhere every candidate that the tolerance cannot rule
// out is scored from its sample lists, as the splitter defines the search.
#pragma once

#include "core/split/categorical_splitter.hpp"
#include "core/split/categorical_splitter_levels.hpp"
#include "core/split/categorical_splitter_tolerance.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

namespace split
{

template <typename E, typename T>
class CategoricalChainSearch
{
  public:
    using SampleList = std::vector<arma::uword>;

    /// @param nodeSamples the samples of the first node searched, ascending, each below
    ///        levels.numSamples(); the splitter and the levels must outlive the search
    CategoricalChainSearch(const CategoricalSplitter<E, T>& splitter,
                           const CategoricalLevels& levels, const SampleList& nodeSamples);

    /// The splitter's findBestSplit for the node of the samples left in the chain, whose
    /// features must all be categories of the levels.
    bool findBestSplit(CategoricalSplitCandidate& c, size_t minLeafSize);
    /// The splitter's makeChildren of the candidate of the last findBestSplit, from the totals
    /// that search kept; the candidate's lists move into the children.
    std::vector<CategoricalSplitCandidate> makeChildren(CategoricalSplitCandidate& c);
    /// Takes the on side of a split out of the chain: the next node searched is its off side.
    void removeSamples(const SampleList& onSamples);

  private:
    /// A category's weight and statistics over its samples in the node, in list order.
    struct OnSide
    {
        bool current = false;
        E weight = 0;
        std::vector<E> stats;
    };
    /// The candidate of one position of a node's features, as far as it is known from statistics.
    struct Estimate
    {
        bool admitted = false; ///< both sides hold at least minLeafSize samples
        bool trusted = false;  ///< gain is within the tolerance of the sample lists' gain
        E gain = 0;
    };
    /// The impurity, weight and statistics of a node's sample list.
    struct NodeTotals
    {
        size_t count = 0;
        E impurity = 0;
        E weight = 0;
        std::vector<E> stats;
    };
    /// A candidate scored from its sample lists.
    struct ListedSplit
    {
        E gain;
        SampleList on;
        SampleList off;
        NodeTotals offTotals; ///< stats left empty without a tolerance
    };

    /// The node's statistics minus a category's, entry by entry.
    static std::vector<E> offStatistics(const NodeTotals& node, const OnSide& on);
    /// Impurity, weight and (when there is a tolerance) statistics of the node's samples.
    NodeTotals nodeTotals(const SampleList& samples) const;
    size_t slotOfFeature(arma::uword feature) const;
    const OnSide& onSideOf(size_t slot);
    /// The node's samples that have the category of a slot, ascending.
    SampleList onSamplesOf(size_t slot) const;
    Estimate estimate(const CategoricalSplitCandidate& c, const NodeTotals& node, size_t slot,
                      size_t minLeafSize);
    /// A slot's split scored from the two sample lists, as the splitter's search scores it.
    ListedSplit splitOfLists(const CategoricalSplitCandidate& c, const NodeTotals& node,
                             size_t slot,
                             const typename CategoricalSplitter<E, T>::SideScorer& scoreSides);
    /// The lists of a slot's split when the sums are exact, the off side's totals being the
    /// node's minus the category's.
    ListedSplit exactSplit(const CategoricalSplitCandidate& c, const NodeTotals& node,
                           size_t slot);

    const CategoricalSplitter<E, T>& splitter;
    const CategoricalLevels& levels;
    std::optional<E> tolerance;         ///< statisticsTolerance of the splitter
    std::vector<std::uint8_t> inNode;   ///< by sample
    std::vector<size_t> countInNode;    ///< by slot
    std::vector<OnSide> onSides;        ///< by slot
    /// The totals of the off side of the last split, which is the next node searched: the
    /// chain's samples once removeSamples has taken that split's on side out.
    std::optional<NodeTotals> nextNode;
};

template <typename E, typename T>
CategoricalChainSearch<E, T>::CategoricalChainSearch(const CategoricalSplitter<E, T>& splitter,
                                                     const CategoricalLevels& levels,
                                                     const SampleList& nodeSamples)
    : splitter(splitter), levels(levels), tolerance(splitter.statisticsTolerance()),
      inNode(levels.numSamples(), 0), countInNode(levels.numSlots(), 0),
      onSides(levels.numSlots())
{
    for (const arma::uword i : nodeSamples)
    {
        if (i >= inNode.size())
            throw std::out_of_range("Mat::operator(): index out of bounds");
        inNode[i] = 1;
        levels.forEachSlot(i, [this](size_t slot) { ++countInNode.at(slot); });
    }
}

template <typename E, typename T>
std::vector<CategoricalSplitCandidate>
CategoricalChainSearch<E, T>::makeChildren(CategoricalSplitCandidate& c)
{
    if (!nextNode || nextNode->count != c.offSamples.size())
        return splitter.makeChildren(c);
    const OnSide& on = onSideOf(slotOfFeature(c.splitFeature));
    return splitter.makeChildren(std::move(c), nextNode->weight, nextNode->impurity, on.weight,
                                 *splitter.impurityOfStatistics(on.stats, on.weight));
}

template <typename E, typename T>
void CategoricalChainSearch<E, T>::removeSamples(const SampleList& onSamples)
{
    for (const arma::uword i : onSamples)
    {
        inNode.at(i) = 0;
        levels.forEachSlot(i, [this](size_t slot) {
            --countInNode.at(slot);
            onSides.at(slot).current = false;
        });
    }
}

template <typename E, typename T>
size_t CategoricalChainSearch<E, T>::slotOfFeature(arma::uword feature) const
{
    const size_t slot = levels.slotOf(feature);
    if (slot == CategoricalLevels::kNoSlot)
        throw std::out_of_range("Mat::operator(): index out of bounds");
    return slot;
}

template <typename E, typename T>
typename CategoricalChainSearch<E, T>::SampleList
CategoricalChainSearch<E, T>::onSamplesOf(size_t slot) const
{
    SampleList on;
    on.reserve(countInNode.at(slot));
    levels.forEachSample(slot, [this, &on](arma::uword i) {
        if (inNode[i])
            on.push_back(i);
    });
    return on;
}

template <typename E, typename T>
const typename CategoricalChainSearch<E, T>::OnSide&
CategoricalChainSearch<E, T>::onSideOf(size_t slot)
{
    OnSide& side = onSides.at(slot);
    if (!side.current)
    {
        const SampleList on = onSamplesOf(slot);
        side.weight = splitter.totalWeight(on);
        side.stats = splitter.getPartitionStats(on);
        side.current = true;
    }
    return side;
}

template <typename E, typename T>
typename CategoricalChainSearch<E, T>::NodeTotals
CategoricalChainSearch<E, T>::nodeTotals(const SampleList& samples) const
{
    if (nextNode && nextNode->count == samples.size())
        return *nextNode;
    NodeTotals node{samples.size(), 0, splitter.totalWeight(samples), {}};
    if (!tolerance)
    {
        node.impurity = splitter.impurity(samples);
        return node;
    }
    // impurity itself is impurityOfStatistics of these two, which the estimates need anyway.
    node.stats = splitter.getPartitionStats(samples);
    node.impurity = *splitter.impurityOfStatistics(node.stats, node.weight);
    return node;
}

template <typename E, typename T>
std::vector<E> CategoricalChainSearch<E, T>::offStatistics(const NodeTotals& node,
                                                           const OnSide& on)
{
    std::vector<E> off(node.stats.size());
    for (size_t j = 0; j < off.size(); ++j)
        off[j] = node.stats[j] - on.stats.at(j);
    return off;
}

template <typename E, typename T>
typename CategoricalChainSearch<E, T>::Estimate
CategoricalChainSearch<E, T>::estimate(const CategoricalSplitCandidate& c, const NodeTotals& node,
                                       size_t slot, size_t minLeafSize)
{
    Estimate result;
    const size_t onCount = countInNode.at(slot);
    result.admitted = onCount >= minLeafSize && c.samples.size() - onCount >= minLeafSize;
    if (!result.admitted || !tolerance)
        return result;
    const OnSide& on = onSideOf(slot);
    const std::vector<E> offStats = offStatistics(node, on);
    const E offWeight = node.weight - on.weight;
    const std::optional<E> onImpurity = splitter.impurityOfStatistics(on.stats, on.weight);
    const std::optional<E> offImpurity = splitter.impurityOfStatistics(offStats, offWeight);
    if (!onImpurity || !offImpurity)
        return result;
    result.gain = CategoricalSplitter<E, T>::gainOf(node.impurity, node.weight, *offImpurity,
                                                    offWeight, *onImpurity, on.weight);
    // With exact sums the differences are the off list's own sums; otherwise a difference that
    // cancelled most of its digits carries no usable estimate.
    result.trusted = *tolerance == 0 ||
                     (offWeight >= leastTrustedWeight(c.samples.size(), node.weight) &&
                      !std::isnan(result.gain));
    return result;
}

template <typename E, typename T>
typename CategoricalChainSearch<E, T>::ListedSplit CategoricalChainSearch<E, T>::splitOfLists(
    const CategoricalSplitCandidate& c, const NodeTotals& node, size_t slot,
    const typename CategoricalSplitter<E, T>::SideScorer& scoreSides)
{
    ListedSplit split;
    split.on = onSamplesOf(slot);
    split.off = CategoricalSplitter<E, T>::complement(c.samples, split.on);
    NodeTotals& off = split.offTotals;
    off.count = split.off.size();
    off.weight = splitter.totalWeight(split.off);
    if (tolerance)
    {
        // Each side's impurity as impurity computes it, from statistics kept for the next node.
        const OnSide& on = onSideOf(slot);
        off.stats = splitter.getPartitionStats(split.off);
        off.impurity = *splitter.impurityOfStatistics(off.stats, off.weight);
        split.gain = CategoricalSplitter<E, T>::gainOf(
            node.impurity, node.weight, off.impurity, off.weight,
            *splitter.impurityOfStatistics(on.stats, on.weight), on.weight);
        return split;
    }
    const E onWeight = splitter.totalWeight(split.on);
    const auto [offImpurity, onImpurity] = scoreSides(split.off, off.weight, split.on, onWeight);
    off.impurity = offImpurity;
    split.gain = CategoricalSplitter<E, T>::gainOf(node.impurity, node.weight, offImpurity,
                                                   off.weight, onImpurity, onWeight);
    return split;
}

template <typename E, typename T>
typename CategoricalChainSearch<E, T>::ListedSplit
CategoricalChainSearch<E, T>::exactSplit(const CategoricalSplitCandidate& c,
                                         const NodeTotals& node, size_t slot)
{
    ListedSplit split;
    split.on = onSamplesOf(slot);
    split.off = CategoricalSplitter<E, T>::complement(c.samples, split.on);
    const OnSide& on = onSideOf(slot);
    NodeTotals& off = split.offTotals;
    off.count = split.off.size();
    off.weight = node.weight - on.weight;
    off.stats = offStatistics(node, on);
    off.impurity = *splitter.impurityOfStatistics(off.stats, off.weight);
    return split;
}

template <typename E, typename T>
bool CategoricalChainSearch<E, T>::findBestSplit(CategoricalSplitCandidate& c, size_t minLeafSize)
{
    if (c.terminal)
        return false;
    const NodeTotals node = nodeTotals(c.samples);
    if (node.weight <= 0 || c.features.empty())
    {
        c.gain = 0.0;
        return false;
    }

    std::vector<Estimate> estimates;
    estimates.reserve(c.features.size());
    E bestEstimate = -std::numeric_limits<E>::infinity();
    for (const arma::uword f : c.features)
    {
        estimates.push_back(estimate(c, node, slotOfFeature(f), minLeafSize));
        if (estimates.back().trusted && estimates.back().gain > bestEstimate)
            bestEstimate = estimates.back().gain;
    }

    // A trusted estimate further than twice the tolerance below the best one cannot be the best
    // gain, nor tie with it; every other candidate is scored from its lists. With exact sums
    // the estimates are the gains themselves.
    const bool exact = tolerance && *tolerance == 0;
    const E undecided = exact ? bestEstimate : bestEstimate - 2 * tolerance.value_or(0);
    std::optional<typename CategoricalSplitter<E, T>::SideScorer> scoreSides;
    E best = -std::numeric_limits<E>::infinity();
    size_t bestPosition = c.features.size();
    std::optional<ListedSplit> bestSplit;
    for (size_t k = 0; k < c.features.size(); ++k)
    {
        const Estimate& e = estimates[k];
        if (!e.admitted || (e.trusted && e.gain < undecided))
            continue;
        std::optional<ListedSplit> listed;
        if (!exact)
        {
            if (!scoreSides)
                scoreSides = splitter.sideScorer(c.samples);
            listed = splitOfLists(c, node, slotOfFeature(c.features[k]), *scoreSides);
        }
        const E g = listed ? listed->gain : e.gain;
        if (g > best) // strict: the first of equal gains wins, and a NaN never does
        {
            best = g;
            bestPosition = k;
            bestSplit = std::move(listed);
        }
    }
    nextNode.reset();
    if (bestPosition == c.features.size())
    {
        c.gain = 0.0;
        return false;
    }
    c.splitFeature = c.features[bestPosition];
    if (!bestSplit)
        bestSplit = exactSplit(c, node, slotOfFeature(c.splitFeature));
    c.onSamples = std::move(bestSplit->on);
    c.offSamples = std::move(bestSplit->off);
    if (tolerance)
        nextNode = std::move(bestSplit->offTotals);
    c.gain = best;
    return true;
}

} // namespace split
