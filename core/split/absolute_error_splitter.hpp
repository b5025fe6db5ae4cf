// The absolute-error criterion of univariate growth: a range is scored by the weighted mean
// absolute deviation of its targets from their weighted median, which is also its prediction.
// Medians cannot be updated as a cut moves, so every score is a range query on a WaveletTreeMAE
// built once over the sorted targets. Bodies in absolute_error_splitter.cpp.
#pragma once

#include "core/split/least_deviation_scan.hpp"
#include "core/split/splitter.hpp"
#include "core/split/wavelet_tree_mae.hpp"

namespace split
{

/// A splitter over real targets that keeps no per-range statistics: statsSize is 0 and every
/// statistics vector is empty. Positions are passed to the wavelet tree as 32-bit ints, so the
/// splitter holds fewer than 2^31 samples.
class AbsoluteErrorSplitter : public Splitter<double, float>
{
  public:
    /// @param targets target of each sorted position (referenced, not copied)
    /// @throws std::invalid_argument when there are 2^31 samples or more, or when weights and
    ///         targets differ in length
    AbsoluteErrorSplitter(const arma::Row<float>& values,
                          const arma::Row<float>& weights,
                          const arma::Row<float>& targets);

    /// Throws std::invalid_argument naming `operation` and n unless n positions fit the wavelet
    /// tree's 32-bit positions (n < 2^31).
    static void checkWaveletPositions(size_t n,
                                      const char* operation = "AbsoluteErrorSplitter");

    /// The root over all samples; registers no statistics.
    UnivariateSplitCandidate makeRootCandidate() override;
    /// Weighted median of the range's targets, rounded to float; 0.0 for a range of weight <= 0.
    float leafValue(const UnivariateSplitCandidate& candidate) override;
    double partitionImpurity(const UnivariateSplitCandidate& candidate) override;
    /// Weighted mean absolute deviation of [start, end] around its median; stats are ignored.
    /// During findBestSplit, the sides of the node's cuts are remembered for its children.
    double impurity(const Stats& stats, size_t start, size_t end) override;
    /// The empty statistics vector, for every range.
    Stats getPartitionStats(const UnivariateSplitCandidate& candidate) override;
    /// Nothing to move: there are no statistics.
    void moveSampleLeft(Stats& right, Stats& left, size_t i) override;
    void moveSamplesLeft(Stats& right, Stats& left, size_t first, size_t last) override;
    /// Chooses the cut the generic search chooses, but first drops cuts that provably cannot be
    /// it: a node small enough to scan keeps the cuts whose estimated score is near the best
    /// estimate, and a larger one drops groups of cuts whose bound stays below a score seen, so
    /// that a node scores mostly the cuts near its best one. The bounds need finite targets and
    /// non-negative finite weights whose sums are exact (unit or integer weights, say);
    /// otherwise every cut is scored.
    bool findBestSplit(UnivariateSplitCandidate& candidate, size_t minLeafSize) override;

  private:
    /// findBestSplit by pruning, for weights and targets the bound holds for.
    bool findBestSplitPruned(UnivariateSplitCandidate& candidate, size_t minLeafSize);
    /// For a node small enough to scan, puts into cutsThatMayWin the cuts whose estimated
    /// score from deviationScan is close enough to the best estimate to be the best; false,
    /// keeping none, for a node too large, or with too few cuts to repay a scan, or whose scan
    /// gave up.
    bool keepCutsNearEstimatedBest(const UnivariateSplitCandidate& candidate);
    /// Appends to cutsThatMayWin those of cuts[first, last) that may still score at least `best`,
    /// the highest score seen so far, which it raises with the cuts it scores on the way.
    void keepCutsThatMayWin(const UnivariateSplitCandidate& candidate,
                            size_t first,
                            size_t last,
                            double& best);

    /// The wavelet tree's answer for positions [start, end].
    RangeMedianStats rangeStats(size_t start, size_t end) const;

    const arma::Row<float>& targets;
    WaveletTreeMAE waveletTree;
    /// Impurities of cut sides scored while searching a node, for the searches of its children:
    /// a left child keeps its parent's start, so its left sides are sides its parent scored, and a
    /// right child likewise keeps its parent's end. Entry i of `impurity` belongs to the range
    /// that `key` entry i completes (see below); a key of kNoRange marks an empty entry.
    struct ScoredSides
    {
        std::vector<double> impurity;
        /// The weighted median of the same range.
        std::vector<double> median;
        std::vector<size_t> key;
    };
    static constexpr size_t kNoRange = static_cast<size_t>(-1);
    /// The impurity of [start, end] from sides[index] if its key is `key`, else computed and kept.
    double rememberedImpurity(ScoredSides& sides, size_t index, size_t key, size_t start,
                              size_t end);
    /// Keeps the medians of the chosen cut's sides, which become c's children, for leafValue.
    void rememberChildMedians(const UnivariateSplitCandidate& c);
    /// Entry i: the impurity of [key, i - 1], a left side ending before position i.
    ScoredSides leftSides;
    /// Entry i: the impurity of [i, key], a right side starting at position i.
    ScoredSides rightSides;
    /// Entry i: the leaf value of the range [i, childMedianEnd[i]], a side of a chosen cut, or
    /// kNoRange there. A later search may overwrite the entry; the end tells whether it still
    /// belongs to the range asked for.
    std::vector<float> childMedian;
    std::vector<size_t> childMedianEnd;
    /// The range whose cuts findBestSplit is scoring, or kNoRange in both ends outside it.
    size_t searchStart = kNoRange;
    size_t searchEnd = kNoRange;
    /// Whether the bound behind the pruning holds for these weights and targets.
    bool canPrune = false;
    /// How far a cut's computed score can lie above the bound of a group it belongs to.
    double pruneMargin = 0.0;
    /// The least deviations of all sides of the node being searched.
    LeastDeviationScan deviationScan;
    /// Working lists of findBestSplit: the admissible cuts and those kept for scoring.
    std::vector<size_t> cuts;
    std::vector<size_t> cutsThatMayWin;
    /// Cuts [first, last) of `cuts`, and the highest score any of them may reach.
    struct Group
    {
        size_t first;
        size_t last;
        double bound;
    };
    /// The groups of the keepCutsThatMayWin calls under way, innermost last.
    std::vector<Group> groups;
};

} // namespace split
