// Bodies of the generic univariate split search, child construction and statistics caches.
// See splitter.hpp for the contract.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace split
{

// Finds the best threshold cut for a range of sorted positions and turns a split range into two
// child nodes. makeRoot seeds nodeStats with the root's statistics; a search starts from the
// node's row there, moves samples from right to left across the admissible cuts, and leaves the
// winning pair of child statistics in bestSplitStats. makeChildren then uses up both of the
// parent's rows and stores one per child, so a node must be searched successfully before it is
// split. Both caches are RangeTables keyed by inclusive start and end, in which two held ranges
// may not share a start.
template <typename E>
size_t RangeTable<E>::slotStartingAt(size_t start) const
{
    if (!slotAt.empty())
        return start < slotAt.size() ? slotAt[start] : kNoSlot;
    const auto held = std::find(startOf.begin(), startOf.end(), start);
    return held == startOf.end() ? kNoSlot : static_cast<size_t>(held - startOf.begin());
}

template <typename E>
size_t RangeTable<E>::slotOf(size_t start, size_t end) const
{
    const size_t slot = slotStartingAt(start);
    return slot != kNoSlot && endOf.at(slot) == end ? slot : kNoSlot;
}

// Passing kNoSlot as the start marks the slot free. The index entry of the old start has to be
// cleared before startOf is overwritten, since startOf is the only record of where that entry is.
template <typename E>
void RangeTable<E>::setStart(size_t slot, size_t start)
{
    if (!slotAt.empty())
    {
        if (start == kNoSlot)
            slotAt.at(startOf.at(slot)) = kNoSlot;
        else
            slotAt.at(start) = slot;
    }
    startOf.at(slot) = start;
    // Small tables are searched linearly. The first time the slot count exceeds kSearchedSlots,
    // slotAt is built from startOf, and the branch above keeps it current from then on.
    if (!slotAt.empty() || startOf.size() <= kSearchedSlots)
        return;
    slotAt.assign(numPositions, kNoSlot);
    for (size_t held = 0; held < startOf.size(); ++held)
        if (startOf[held] != kNoSlot)
            slotAt.at(startOf[held]) = held;
}

template <typename E>
const E* RangeTable<E>::find(size_t start, size_t end) const
{
    const size_t slot = slotOf(start, end);
    return slot == kNoSlot ? nullptr : &rows.at(slot * width);
}

// Storing a range that is already held returns its existing row, so the caller overwrites it. A
// recycled row still has its former contents, so callers must fill the full width. The pointer is
// good only until a later store grows rows.
template <typename E>
E* RangeTable<E>::store(size_t start, size_t end)
{
    if (start >= numPositions)
        throw std::out_of_range("RangeTable: a range starts beyond the positions");
    size_t slot = slotStartingAt(start);
    if (slot != kNoSlot && endOf.at(slot) != end)
        throw std::logic_error("RangeTable: two ranges held at once share a start");
    if (slot == kNoSlot)
    {
        if (freeSlots.empty())
        {
            slot = endOf.size();
            endOf.emplace_back();
            startOf.push_back(kNoSlot);
            // The one extra element keeps rows.at(slot * width) in bounds even for a width of 0.
            rows.resize(endOf.size() * width + 1);
        }
        else
        {
            slot = freeSlots.back();
            freeSlots.pop_back();
        }
        endOf.at(slot) = end;
        setStart(slot, start);
    }
    return &rows.at(slot * width);
}

template <typename E>
void RangeTable<E>::erase(size_t start, size_t end)
{
    const size_t slot = slotOf(start, end);
    if (slot == kNoSlot)
        return;
    freeSlots.push_back(slot);
    setStart(slot, kNoSlot);
}

template <typename E, typename T>
Splitter<E, T>::Splitter(const arma::Row<float>& values,
                         const arma::Row<float>& weights,
                         size_t statsSize)
    : values(values), weights(weights), statsSize(statsSize),
      nodeStats(values.n_elem, statsSize), bestSplitStats(values.n_elem, 2 * statsSize)
{
    // Entry i is the weight of all positions before i: weights 1, 2, 3 give 0, 1, 3, 6, and
    // rangeWeight(1, 2) is 6 - 1 = 5.
    cumulativeWeights.resize(weights.n_elem + 1);
    cumulativeWeights[0] = 0.0;
    for (size_t i = 0; i < weights.n_elem; ++i)
        cumulativeWeights[i + 1] = cumulativeWeights[i] + static_cast<E>(weights(i));
}

template <typename E, typename T>
E Splitter<E, T>::rangeWeight(size_t start, size_t end) const
{
    if (end < start)
        return 0.0;
    return cumulativeWeights.at(end + 1) - cumulativeWeights.at(start);
}

template <typename E, typename T>
E Splitter<E, T>::cutThreshold(size_t i) const
{
    const float previous = values(i - 1);
    const float value = values(i);
    E threshold = 0.5 * static_cast<E>(previous) + 0.5 * static_cast<E>(value);
    // Narrowing to E can round the midpoint of two close floats up to the right-hand value.
    // Falling back to the left-hand one keeps the threshold strictly below the first value of the
    // right child.
    if (threshold == static_cast<E>(value) || !std::isfinite(threshold))
        threshold = static_cast<E>(previous);
    return threshold;
}

template <typename E, typename T>
UnivariateSplitCandidate Splitter<E, T>::makeRoot(size_t n, const Stats& stats)
{
    storeStats(nodeStats, 0, n - 1, {&stats});
    return makeRootWithoutStats(n, impurity(stats, 0, n - 1));
}

// Nothing is stored here, so getPartitionStats throws for this root unless a row for [0, n - 1]
// was stored separately.
template <typename E, typename T>
UnivariateSplitCandidate Splitter<E, T>::makeRootWithoutStats(size_t n, E rootImpurity) const
{
    UnivariateSplitCandidate root;
    root.start = 0;
    root.end = n - 1;
    root.count = n;
    root.weight = cumulativeWeights.at(n) - cumulativeWeights.at(0);
    root.impurity = rootImpurity;
    root.upperBound = std::numeric_limits<double>::infinity();
    return root;
}

template <typename E, typename T>
typename Splitter<E, T>::Stats
Splitter<E, T>::getPartitionStats(const UnivariateSplitCandidate& candidate)
{
    const E* stats = nodeStats.find(candidate.start, candidate.end);
    if (stats == nullptr)
        throw std::runtime_error("stats for the given split partition does not exist");
    return Stats(stats, stats + statsSize);
}

template <typename E, typename T>
void Splitter<E, T>::storeStats(RangeTable<E>& table, size_t start, size_t end,
                                std::initializer_list<const Stats*> parts) const
{
    E* row = table.store(start, end);
    for (const Stats* stats : parts)
        for (size_t k = 0; k < statsSize; ++k)
            *row++ = stats->at(k);
}

template <typename E, typename T>
bool Splitter<E, T>::findBestSplit(UnivariateSplitCandidate& c, size_t minLeafSize)
{
    return searchCuts(*this, c, minLeafSize);
}

// Self is the static type through which the criterion's hooks are called, so a final subclass can
// pass itself and have them bound directly instead of through virtual dispatch.
template <typename E, typename T>
template <typename Self>
bool Splitter<E, T>::searchCuts(Self& self, UnivariateSplitCandidate& c, size_t minLeafSize)
{
    CutSearch search;
    if (!forEachAdmissibleCut(self, c, minLeafSize,
                              [&](size_t i) { considerCut(self, c, i, search); }))
        return false;
    return finishSearch(c, search);
}

// Returns false only when the range is too small or has no positive weight; true means the scan
// ran, even if it visited no cut. The members left and right are the scan's working state, so
// visit must not modify them.
template <typename E, typename T>
template <typename Self, typename Visit>
bool Splitter<E, T>::forEachAdmissibleCut(Self& self, const UnivariateSplitCandidate& c,
                                          size_t minLeafSize, Visit visit)
{
    left.assign(statsSize, 0.0);
    right = getPartitionStats(c);
    if (c.count < 2 * minLeafSize || c.weight <= 0)
        return false;

    // i is the first position of the would-be right child. The statistics catch up only when a
    // cut is visited, a run of tied values at a time.
    size_t firstUnmoved = c.start;
    // With c.start = 10, c.end = 15 and minLeafSize = 2, position 11 is skipped (one sample on the
    // left), 12 to 14 are candidates, and 15 ends the loop (one sample on the right).
    for (size_t i = c.start + 1; i <= c.end; ++i)
    {
        const float value = values(i);
        if (!std::isfinite(static_cast<double>(value)))
            break;
        const size_t leftCount = i - c.start;
        if (leftCount < minLeafSize)
            continue;
        const size_t rightCount = c.end - i + 1;
        if (rightCount < minLeafSize)
            break; // later cuts only shrink the right side
        const float previous = values(i - 1);
        // A non-finite value further along would already have ended the loop, so this can only
        // fire for the first position of the range.
        if (!std::isfinite(static_cast<double>(previous)))
            throw std::runtime_error("NaN value passed to findBestSplit");
        if (static_cast<float>(previous + kNeighbourTolerance) >= value)
            continue;
        // After this call left covers [c.start, i - 1] and right covers [i, c.end], which is what
        // visit relies on. Samples passed over by the continues above are included, because
        // firstUnmoved has not advanced past them.
        self.moveSamplesLeft(right, left, firstUnmoved, i);
        firstUnmoved = i;
        visit(i);
    }
    return true;
}

template <typename E, typename T>
void Splitter<E, T>::moveSamplesLeft(Stats& right, Stats& left, size_t first, size_t last)
{
    for (size_t i = first; i < last; ++i)
        moveSampleLeft(right, left, i);
}

// The negated sum of weighted child impurities, so higher is better: weights 2 and 3 with
// impurities 1 and 0.5 score -3.5. The parent's impurity is the same for every cut of a node and
// can be left out of the ranking.
template <typename E, typename T>
E Splitter<E, T>::cutScore(E leftWeight, E leftImpurity, E rightWeight, E rightImpurity)
{
    return (-rightWeight) * rightImpurity - leftImpurity * leftWeight;
}

template <typename E, typename T>
template <typename Self>
void Splitter<E, T>::considerCut(Self& self, UnivariateSplitCandidate& c, size_t i,
                                 CutSearch& search)
{
    const E wL = rangeWeight(c.start, i - 1);
    const E wR = rangeWeight(i, c.end);
    const E impL = self.impurity(left, c.start, i - 1);
    const E impR = self.impurity(right, i, c.end);
    const E score = cutScore(wL, impL, wR, impR);
    if (search.best >= score)
        return; // strict improvement only: the leftmost of equal cuts wins

    search.best = score;
    search.found = true;
    c.threshold = cutThreshold(i);
    c.leftStart = c.start;
    c.leftEnd = i - 1;
    c.leftCount = i - c.start;
    c.leftWeight = wL;
    c.leftImpurity = impL;
    // A copy is needed because left and right keep changing as the scan moves on.
    bestLeft = left;
    c.rightStart = i;
    c.rightEnd = c.end;
    c.rightCount = c.end - i + 1;
    c.rightWeight = wR;
    c.rightImpurity = impR;
    bestRight = right;

    const E totalWeight = cumulativeWeights.empty() ? 0.0 : cumulativeWeights.back();
    const E W = c.weight;
    // With c.impurity 4, W 10, a left child of weight 4 and impurity 1 and a right child of weight
    // 6 and impurity 2, the decrease is 4 - (1.2 + 0.4) = 2.4; out of a total weight of 20 the
    // gain is 1.2.
    const E decrease = c.impurity - ((wR / W) * impR + (wL / W) * impL);
    if (!cumulativeWeights.empty() && totalWeight > 0)
        c.gain = (W / totalWeight) * decrease;
    else
        c.gain = (static_cast<E>(c.count) / static_cast<E>(values.n_elem)) * decrease;
}

// Writes the winner once per search, under the parent's range, with the left statistics followed
// by the right ones; makeChildren splits the row at statsSize.
template <typename E, typename T>
bool Splitter<E, T>::finishSearch(const UnivariateSplitCandidate& c, const CutSearch& search)
{
    if (search.found)
        storeStats(bestSplitStats, c.start, c.end, {&bestLeft, &bestRight});
    return search.found;
}

template <typename E, typename T>
std::vector<UnivariateSplitCandidate>
Splitter<E, T>::makeChildren(const UnivariateSplitCandidate& c)
{
    const E* childStats = bestSplitStats.find(c.start, c.end);
    if (childStats == nullptr)
        throw std::runtime_error(
            "Cannot make children for a class that has not found a best split");
    // Copied out before storing, which may move the table's rows.
    left.assign(childStats, childStats + statsSize);
    right.assign(childStats + statsSize, childStats + 2 * statsSize);
    // A split node is never searched or turned into a bin again.
    bestSplitStats.erase(c.start, c.end);
    // This has to come before the stores below: the left child starts where its parent does but
    // ends earlier, and RangeTable::store throws when two held ranges share a start.
    nodeStats.erase(c.start, c.end);
    storeStats(nodeStats, c.leftStart, c.leftEnd, {&left});
    storeStats(nodeStats, c.rightStart, c.rightEnd, {&right});

    auto child = [&c](size_t start, size_t end, size_t count, double weight,
                      double impurity, double upperBound) {
        UnivariateSplitCandidate node;
        node.depth = c.depth + 1;
        node.start = start;
        node.end = end;
        node.count = count;
        node.weight = weight;
        node.impurity = impurity;
        node.upperBound = upperBound;
        return node;
    };
    // The right child comes first. It inherits the parent's upper bound while the left one is
    // bounded by the cut: a root cut at 5 gives bounds infinity and 5, and cutting that right
    // child at 8 gives infinity and 8.
    return {child(c.rightStart, c.rightEnd, c.rightCount, c.rightWeight, c.rightImpurity,
                  c.upperBound),
            child(c.leftStart, c.leftEnd, c.leftCount, c.leftWeight, c.leftImpurity,
                  c.threshold)};
}

// The replacement table has zero positions, so afterwards makeChildren throws, and so does a
// search that finds a cut. nodeStats is untouched, so getPartitionStats still works for unsplit
// nodes.
template <typename E, typename T>
void Splitter<E, T>::dropBestSplits()
{
    bestSplitStats = RangeTable<E>(0, 2 * statsSize);
}

} // namespace split
