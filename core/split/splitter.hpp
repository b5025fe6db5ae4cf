// The splitter interface of univariate growth and its node record. A splitter holds the samples of
// one feature in ascending order, so a node is a position range and a split is a cut inside it.
// The generic search and child construction are in splitter_impl.hpp; criteria derive from Splitter.
#pragma once

#include <armadillo>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <vector>

namespace split
{

/// One node of univariate growth: a contiguous range of sorted positions and, once searched, its
/// best split. The split fields (leftStart .. rightImpurity) are 0 until a split has been found.
struct UnivariateSplitCandidate
{
    size_t depth = 0;
    size_t start = 0;          ///< first position of the range
    size_t end = 0;            ///< last position of the range (inclusive)
    size_t count = 0;
    double weight = 0.0;
    double impurity = 0.0;
    double gain = 0.0;         ///< weighted impurity decrease scaled by the node's weight share
    double threshold = 0.0;    ///< values <= threshold go left
    double upperBound = 0.0;   ///< right edge of the node's value interval
    size_t leftStart = 0;
    size_t leftEnd = 0;
    size_t rightStart = 0;
    size_t rightEnd = 0;
    size_t leftCount = 0;
    size_t rightCount = 0;
    double leftWeight = 0.0;
    double rightWeight = 0.0;
    double leftImpurity = 0.0;
    double rightImpurity = 0.0;
};

/// Fixed-width rows of statistics keyed by a position range [start, end], all in one array, so a
/// fully grown tree costs no allocation per node (nor a long free of millions of small blocks).
/// The ranges held at one time start at distinct positions, as the current nodes of a growth do
/// once a split node is erased before its children are stored, so a row is found by its start.
/// While few ranges are held (a growth of a few bins) their starts are searched; beyond that a
/// table of every position finds them in one step, which a few bins would not repay: a tree
/// grower trains one table pair for every feature of every node.
template <typename E>
class RangeTable
{
  public:
    /// @param numPositions ranges lie within [0, numPositions)
    RangeTable(size_t numPositions, size_t width) : width(width), numPositions(numPositions) {}

    /// The row of [start, end]; nullptr when it was never stored. Valid until the next store.
    const E* find(size_t start, size_t end) const;
    /// Where to write the row of [start, end], added when absent. Valid until the next store.
    /// Throws when another held range has the same start.
    E* store(size_t start, size_t end);
    /// Forgets the row of [start, end], if any; its storage is reused by the next new row, so a
    /// growth holds rows of its current nodes only, not of every node it ever split.
    void erase(size_t start, size_t end);

  private:
    static constexpr size_t kNoSlot = static_cast<size_t>(-1);
    /// Slots searched by their starts before the table of positions is built.
    static constexpr size_t kSearchedSlots = 16;
    /// The slot of [start, end]'s row, or kNoSlot.
    size_t slotOf(size_t start, size_t end) const;
    /// The slot of the held range that starts at `start`, or kNoSlot.
    size_t slotStartingAt(size_t start) const;
    /// Records that the slot's range starts at `start` (kNoSlot: the slot is free).
    void setStart(size_t slot, size_t start);

    size_t width; ///< values per row
    size_t numPositions;
    /// Per start position: the slot of the row starting there; empty while the starts are
    /// searched.
    std::vector<size_t> slotAt;
    std::vector<size_t> startOf; ///< per slot: the start of its range, kNoSlot when free
    std::vector<size_t> endOf;   ///< per slot, in use or free: the end of its range
    std::vector<size_t> freeSlots;
    /// One extra value, so that a row's address exists even when rows are 0 wide.
    std::vector<E> rows = std::vector<E>(1);
};

/// Neighbouring values closer than this (in single precision) are never separated: it absorbs the
/// rounding between float inputs and double statistics.
constexpr float kNeighbourTolerance = 1e-7f;

/// Searches, scores and applies binary splits of one sorted numeric feature.
/// E is the statistics and threshold type (double); T the type of a leaf prediction.
template <typename E, typename T>
class Splitter
{
  public:
    using Stats = std::vector<E>;

    /// @param values  sorted, finite feature values (referenced, not copied)
    /// @param weights weights in the same order (referenced, not copied)
    /// @param statsSize length of every statistics vector
    Splitter(const arma::Row<float>& values, const arma::Row<float>& weights, size_t statsSize);
    virtual ~Splitter() = default;

    /// The node holding every position; registers its statistics.
    virtual UnivariateSplitCandidate makeRootCandidate() = 0;
    /// Prediction of a leaf.
    virtual T leafValue(const UnivariateSplitCandidate& candidate) = 0;
    /// Impurity of a node from its registered statistics.
    virtual E partitionImpurity(const UnivariateSplitCandidate& candidate) = 0;
    /// Impurity of a statistics vector describing positions [start, end].
    virtual E impurity(const Stats& stats, size_t start, size_t end) = 0;
    /// Finds the best cut of the candidate's range and writes it into the candidate.
    /// @return false (candidate untouched) when no admissible cut exists
    virtual bool findBestSplit(UnivariateSplitCandidate& candidate, size_t minLeafSize);
    /// Statistics registered for the candidate's range (a copy).
    virtual Stats getPartitionStats(const UnivariateSplitCandidate& candidate);
    /// Moves the sample at position i from the right statistics to the left ones.
    virtual void moveSampleLeft(Stats& right, Stats& left, size_t i) = 0;
    /// Moves the samples at positions [first, last), one after the other in position order.
    virtual void moveSamplesLeft(Stats& right, Stats& left, size_t first, size_t last);

    /// The two children of a searched candidate: right child first, then left child.
    std::vector<UnivariateSplitCandidate> makeChildren(const UnivariateSplitCandidate& candidate);
    /// Frees the best splits found for nodes left unsplit, which only makeChildren reads; growth
    /// calls it once done, so that turning the leaves into bins does not hold them too.
    void dropBestSplits();
    /// Total weight of positions [start, end]; 0 for an empty range. A node's weight is exactly
    /// this, so a grown tree's leaves can be told by their ranges alone.
    E rangeWeight(size_t start, size_t end) const;
    /// Threshold of the cut before position i: the midpoint of the values on either side of it,
    /// or the left value where the midpoint equals the right one. A split's threshold is exactly
    /// this, so a grown tree's cuts can be told by their positions alone.
    E cutThreshold(size_t i) const;

  protected:
    /// The best cut seen so far by a search.
    struct CutSearch
    {
        E best = -std::numeric_limits<E>::infinity();
        bool found = false;
    };
    /// The body of findBestSplit. The scan calls moveSamplesLeft and impurity through `self`: a
    /// criterion declared final passes itself, so that these calls, made for every cut, are
    /// direct and inline (same arithmetic in the same order); others pass *this.
    template <typename Self>
    bool searchCuts(Self& self, UnivariateSplitCandidate& candidate, size_t minLeafSize);
    /// Calls visit(i) for every admissible cut of the candidate, in ascending order, where i is
    /// the first position of the would-be right child; the working statistics `left` and `right`
    /// then describe the two sides of that cut. `self` as for searchCuts.
    /// @return false when the candidate cannot be split at all (too few samples, no weight)
    template <typename Self, typename Visit>
    bool forEachAdmissibleCut(Self& self, const UnivariateSplitCandidate& candidate,
                              size_t minLeafSize, Visit visit);
    /// The score of a cut from the weights and impurities of its sides; higher is better.
    static E cutScore(E leftWeight, E leftImpurity, E rightWeight, E rightImpurity);
    /// Scores the cut before position i and writes it into the candidate if it beats the search's
    /// best strictly, so that among equal scores the first cut considered wins. `self` as for
    /// searchCuts.
    template <typename Self>
    void considerCut(Self& self, UnivariateSplitCandidate& candidate, size_t i, CutSearch& search);
    /// Registers the statistics of the search's best cut, if any; returns whether there is one.
    bool finishSearch(const UnivariateSplitCandidate& candidate, const CutSearch& search);

    /// A root over all n positions with the given statistics registered for it.
    UnivariateSplitCandidate makeRoot(size_t n, const Stats& stats);
    /// A root over all n positions with no statistics registered.
    UnivariateSplitCandidate makeRootWithoutStats(size_t n, E impurity) const;
    /// Writes the vectors, statsSize values each, one after the other as the row of [start, end]
    /// of `table`.
    void storeStats(RangeTable<E>& table, size_t start, size_t end,
                    std::initializer_list<const Stats*> parts) const;

    const arma::Row<float>& values;
    const arma::Row<float>& weights;
    size_t statsSize;
    /// [start, end] -> stats of every current node (a split node is erased). With unlimited bins
    /// every leaf of the grown tree holds a row till the end, so these rows are no wider.
    RangeTable<E> nodeStats;
    /// [start, end] -> left stats then right stats of the best split found for the node, until
    /// the node is split.
    RangeTable<E> bestSplitStats;
    /// Working statistics of findBestSplit, kept to reuse their storage from node to node.
    Stats left;
    Stats right;
    Stats bestLeft;
    Stats bestRight;
    /// prefix sums of weights: entry i is the weight of positions [0, i)
    std::vector<E> cumulativeWeights;
};

} // namespace split

#include "splitter_impl.hpp"
