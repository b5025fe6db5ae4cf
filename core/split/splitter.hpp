// The splitter interface of univariate growth and its node record. A splitter holds the samples of
// one feature in ascending order, so a node is a position range and a split is a cut inside it.
// The generic search and child construction are in splitter_impl.hpp; criteria derive from Splitter.
#pragma once

#include <armadillo>
#include <cstddef>
#include <unordered_map>
#include <vector>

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
    /// Statistics registered for the candidate's range.
    virtual Stats& getPartitionStats(const UnivariateSplitCandidate& candidate);
    /// Moves the sample at position i from the right statistics to the left ones.
    virtual void moveSampleLeft(Stats& right, Stats& left, size_t i) = 0;

    /// The two children of a searched candidate: right child first, then left child.
    std::vector<UnivariateSplitCandidate> makeChildren(const UnivariateSplitCandidate& candidate);

  protected:
    /// Total weight of positions [start, end]; 0 for an empty range.
    E rangeWeight(size_t start, size_t end) const;
    /// A root over all n positions with the given statistics registered for it.
    UnivariateSplitCandidate makeRoot(size_t n, const Stats& stats);
    /// A root over all n positions with no statistics registered.
    UnivariateSplitCandidate makeRootWithoutStats(size_t n, E impurity) const;

    const arma::Row<float>& values;
    const arma::Row<float>& weights;
    size_t statsSize;
    /// start -> end -> [left stats, right stats] of the best split of [start, end]
    std::unordered_map<size_t, std::unordered_map<size_t, std::vector<Stats>>> bestSplitStats;
    /// start -> end -> stats of every range that is or was a node
    std::unordered_map<size_t, std::unordered_map<size_t, Stats>> partitionStats;
    /// prefix sums of weights: entry i is the weight of positions [0, i)
    std::vector<E> cumulativeWeights;
};

#include "splitter_impl.hpp"
