// Bodies of the restoring of saved bins; see saved_bins.hpp.
#pragma once

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace discretize
{

namespace saved_bins
{

// Checks a saved set of bins in full before moving any of it into a discretizer, so rejected input
// leaves the target as it was. Each restoreTrained derives the number of regular bins from the
// per-bin vectors, holds the thresholds or the chain against that number, then moves in the
// members of its own kind. It finishes with installBins, which fills the outputs shared by both
// kinds and sets the trained flag. The saved bins arrive by value, so the moves empty only the
// function's own copy.
inline void checkCount(size_t count, size_t expected, const char* name,
                       const std::string& operation)
{
    if (count != expected)
        throw std::invalid_argument(operation + ": " + name + " has " + std::to_string(count) +
                                    " entries, expected " + std::to_string(expected));
}

/// The number of regular bins, once every per-bin output has one entry per bin.
/// @param predictionsOfRegularBinsOnly whether binPredictions leaves out the missing bin
template <typename T>
size_t regularBinCount(const SavedBins<T>& bins, bool predictionsOfRegularBinsOnly,
                       const std::string& operation)
{
    // leafStats sets the count the other vectors are measured against. With 4 entries there are 3
    // regular bins, and binPredictions needs 3 entries for a univariate discretizer but 4 for a
    // categorical one.
    const size_t numBins = bins.leafStats.size();
    // This also keeps numBins - 1 from wrapping around at zero and guarantees that checkThresholds
    // has a last entry to read.
    if (numBins < 2)
        throw std::invalid_argument(operation +
                                    ": a trained discretizer has at least one regular bin and "
                                    "the missing bin (leafStats has " +
                                    std::to_string(numBins) + " entries)");
    checkCount(bins.inSampleDiscretizations.size(), numBins, "inSampleDiscretizations", operation);
    checkCount(bins.leafSampleCounts.size(), numBins, "leafSampleCounts", operation);
    checkCount(bins.leafNodeWeights.size(), numBins, "leafNodeWeights", operation);
    checkCount(bins.binPredictions.size(), predictionsOfRegularBinsOnly ? numBins - 1 : numBins,
               "binPredictions", operation);
    return numBins - 1;
}

inline void checkThresholds(const std::vector<double>& thresholds, size_t numRegular,
                            const std::string& operation)
{
    // Comes first because the indexing and back() below rely on exactly numRegular entries.
    checkCount(thresholds.size(), numRegular, "thresholds", operation);
    // The negated comparison rejects equal neighbours as well as NaN: {1.5, 1.5, inf} fails at
    // entry 0, while {1.5, 2.0, inf} passes.
    for (size_t b = 0; b + 1 < numRegular; ++b)
        if (!std::isfinite(thresholds[b]) || !(thresholds[b] < thresholds[b + 1]))
            throw std::invalid_argument(operation +
                                        ": thresholds must be finite and strictly increasing "
                                        "before the last (entry " + std::to_string(b) + ")");
    // regularBinOf counts the thresholds below a value, so the infinite last bound keeps every
    // finite value in a regular bin. With {1.5, 2.0, inf}, 9 lands in bin 2; a finite last bound
    // of 5 would give 3, the index of the missing bin.
    if (!(std::isinf(thresholds.back()) && thresholds.back() > 0))
        throw std::invalid_argument(operation + ": the last threshold must be +infinity");
}

inline void checkChain(const std::vector<CategoricalNode>& chain,
                       const std::vector<arma::uword>& featureIndices, size_t numRegular,
                       const std::string& operation)
{
    if (chain.empty())
        throw std::invalid_argument(operation + ": the chain has no node");
    for (size_t i = 0; i < chain.size(); ++i)
    {
        const CategoricalNode& node = chain[i];
        const std::string where = operation + ": chain node " + std::to_string(i);
        // A leaf names its bin in leafIndex, an inner node in onLeaf. The missing bin has index
        // numRegular, so the check below rules it out as a target too.
        const size_t bin = node.isLeaf ? node.leafIndex : node.onLeaf;
        if (bin >= numRegular)
            throw std::invalid_argument(where + " leads to bin " + std::to_string(bin) +
                                        ", but there are " + std::to_string(numRegular) +
                                        " regular bins");
        // The remaining fields matter only to inner nodes. An inner node in last place always
        // fails the next check, since no later index exists, so an accepted chain ends in a leaf.
        if (node.isLeaf)
            continue;
        // Moving only forward is what makes every walk end in a leaf.
        if (node.nextNode <= i || node.nextNode >= chain.size())
            throw std::invalid_argument(where + " continues to node " +
                                        std::to_string(node.nextNode) +
                                        ", which is not a later node of the chain");
        if (std::find(featureIndices.begin(), featureIndices.end(), node.splitFeature) ==
            featureIndices.end())
            throw std::invalid_argument(where + " tests feature " +
                                        std::to_string(node.splitFeature) +
                                        ", which is not among featureIndices");
    }
}

/// Moves the per-bin outputs into d and marks it trained. The growth scratch (the leaves of the
/// last growth, the missing-bin tallies) is left alone: the next Train resets it before use.
template <typename T>
void installBins(InnerDiscretizerBase<double>& d, SavedBins<T>& bins)
{
    d.inSampleDiscretizations = std::move(bins.inSampleDiscretizations);
    d.leafSampleCounts = std::move(bins.leafSampleCounts);
    d.leafNodeWeights = std::move(bins.leafNodeWeights);
    d.leafStats = std::move(bins.leafStats);
    // Read from d because bins.leafStats has already been moved from; one is taken off for the
    // missing bin, so 4 vectors give 3 regular bins.
    d.numLeaves = d.leafStats.size() - 1;
    d.trained = 1;
}

} // namespace saved_bins

template <typename T>
void restoreTrained(UnivariateDiscretizer<double, T>& d, size_t featureIndex,
                    std::vector<double> thresholds, SavedBins<T> bins,
                    const std::string& operation)
{
    const size_t numRegular = saved_bins::regularBinCount(bins, true, operation);
    saved_bins::checkThresholds(thresholds, numRegular, operation);
    // Every check has passed by now, and what follows is plain assignments and vector moves, so no
    // exception can leave d half restored.
    d.featureIndex = featureIndex;
    d.thresholds = std::move(thresholds);
    d.binPredictions = std::move(bins.binPredictions);
    d.treeState = 2;
    saved_bins::installBins(d, bins);
}

template <typename T>
void restoreTrained(CategoricalDiscretizer<double, T>& d, std::vector<arma::uword> featureIndices,
                    std::vector<CategoricalNode> chain, SavedBins<T> bins,
                    const std::string& operation)
{
    // Passing false makes the check expect a prediction for the missing bin as well.
    const size_t numRegular = saved_bins::regularBinCount(bins, false, operation);
    saved_bins::checkChain(chain, featureIndices, numRegular, operation);
    d.featureIndices = std::move(featureIndices);
    d.nodes = std::move(chain);
    d.binPredictions = std::move(bins.binPredictions);
    // Marks the leaves as processed, the state that goes with a complete set of bins.
    d.treeState = 2;
    saved_bins::installBins(d, bins);
}

} // namespace discretize
