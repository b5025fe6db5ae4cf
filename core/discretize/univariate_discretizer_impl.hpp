// Bodies of the univariate discretizer's shared training steps and mappings; see
// univariate_discretizer.hpp.
#pragma once

#include "core/discretize/tree_grower.hpp"
#include "core/split/radix_order.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace discretize
{

// Turns one feature's values into bins: takes the finite samples in ascending value order, grows a
// tree over the positions of that order, and records its leaves as consecutive bins, with the
// non-finite values in one extra last bin. Training first runs sortSamples or orderedSamples,
// which also tallies the missing samples, then growBins, which chains buildTree, summarizeLeaves
// and fillBinLists; treeState goes from 1 to 2 on the way. The tallies stay in members until
// fillBinLists appends them, so nothing may clear them in between. Afterwards transform,
// transformSample and transformValue map values through binOf.
template <typename E, typename T>
void UnivariateDiscretizer<E, T>::selectFeature(const arma::Mat<float>& X,
                                                const arma::Col<arma::uword>& features,
                                                size_t yLength)
{
    if (yLength != X.n_cols)
        throw std::invalid_argument("y length must equal X.n_cols");
    const arma::uword feature = features(0);
    if (feature >= X.n_rows)
        throw std::invalid_argument("features(0) must be < X.n_rows");
    // Set only after the checks, so a rejected call leaves the earlier feature in place.
    featureIndex = feature;
}

// Splits the selected feature's samples into missing ones, tallied by addMissing, and finite ones,
// which come back sorted by value with their weights. featureIndex must be set first. Values [5,
// NaN, 2, 5] give finiteSamples [0, 2, 3], order [1, 0, 2] and indices [2, 0, 3].
template <typename E, typename T>
template <typename AddToMissingStats>
typename UnivariateDiscretizer<E, T>::SortedSamples
UnivariateDiscretizer<E, T>::sortSamples(const arma::Mat<float>& X,
                                         const arma::Row<float>& sample_weights,
                                         AddToMissingStats addToMissingStats)
{
    const size_t n = X.n_cols;
    std::vector<float> finiteValues;
    std::vector<size_t> finiteSamples; // ascending, so position order is sample order
    finiteValues.reserve(n);
    finiteSamples.reserve(n);
    clearMissing();
    for (size_t s = 0; s < n; ++s)
    {
        const float value = X(featureIndex, s);
        if (std::isfinite(static_cast<double>(value)))
        {
            finiteValues.push_back(value);
            finiteSamples.push_back(s);
            continue;
        }
        addMissing(s, sample_weights, addToMissingStats, true);
    }
    // Ties are ordered by sample index so that training is reproducible.
    const std::vector<size_t> order = sample_order::orderByValue(finiteValues);

    SortedSamples sorted;
    sorted.indices.resize(order.size());
    sorted.values.set_size(order.size());
    sorted.weights.set_size(order.size());
    for (size_t k = 0; k < order.size(); ++k)
    {
        // order holds positions among the finite values, not sample numbers, so it has to go
        // through finiteSamples to reach a column of X.
        const size_t s = finiteSamples.at(order[k]);
        sorted.indices[k] = s;
        sorted.values(k) = finiteValues.at(order[k]);
        if (sample_weights.is_empty())
            sorted.weights(k) = 1.0f;
        else if (s >= sample_weights.n_elem)
            throw std::invalid_argument(
                "sample_weights index out of range for training sample order");
        else
            sorted.weights(k) = sample_weights(s);
    }
    return sorted;
}

// Gives the result of sortSamples without a sort: order must already list the finite samples by
// ascending value and the missing ones apart, as neither is tested here.
template <typename E, typename T>
template <typename AddToMissingStats>
typename UnivariateDiscretizer<E, T>::SortedSamples
UnivariateDiscretizer<E, T>::orderedSamples(const arma::Mat<float>& X, size_t feature,
                                            const OrderedSamples& order,
                                            const arma::Row<float>& sample_weights,
                                            AddToMissingStats addToMissingStats)
{
    if (feature >= X.n_rows)
        throw std::invalid_argument("feature must be < X.n_rows");
    featureIndex = feature;
    clearMissing();
    for (size_t k = 0; k < order.numMissing; ++k)
        addMissing(order.missing[k], sample_weights, addToMissingStats, false);
    SortedSamples sorted;
    // Only a pointer is kept, so the caller's list must outlive the training that reads it.
    sorted.order = order.finite;
    sorted.values.set_size(order.numFinite);
    sorted.weights.set_size(order.numFinite);
    // The samples lie far apart in X, and each read would wait for memory: the reads a few
    // samples ahead are started early.
    constexpr size_t kReadAhead = 64;
    for (size_t k = 0; k < order.numFinite; ++k)
    {
        // Keeps the look-ahead inside the list; the last 64 rounds start no read.
        if (k + kReadAhead < order.numFinite)
        {
            const size_t ahead = order.finite[k + kReadAhead];
            // Armadillo stores columns one after another: with 10 rows, feature 3 of sample 7 is
            // element 73.
            __builtin_prefetch(X.memptr() + ahead * X.n_rows + feature);
            if (!sample_weights.is_empty())
                __builtin_prefetch(sample_weights.memptr() + ahead);
        }
        const size_t s = order.finite[k];
        sorted.values(k) = X(feature, s);
        sorted.weights(k) = sample_weights.is_empty() ? 1.0f : sample_weights(s);
    }
    return sorted;
}

// Leaves missingStats alone; the caller has to reset it before the samples are passed over.
template <typename E, typename T>
void UnivariateDiscretizer<E, T>::clearMissing()
{
    missingCount = 0;
    missingWeight = 0.0;
    missingIndices.clear();
}

// An empty weight row means weight 1 per sample. With listed false the sample enters the count,
// weight and statistics but not missingIndices, so the missing bin's list stays empty in ordered
// training.
template <typename E, typename T>
template <typename AddToMissingStats>
void UnivariateDiscretizer<E, T>::addMissing(size_t s, const arma::Row<float>& sample_weights,
                                             AddToMissingStats& addToMissingStats,
                                             bool listed)
{
    const double w = sample_weights.is_empty() ? 1.0 : static_cast<double>(sample_weights(s));
    addToMissingStats(s, w);
    missingWeight += w;
    ++missingCount;
    if (listed)
        missingIndices.push_back(s);
}

// Reorders a per-sample row to match sorted.values, so that entry k of both belongs to the same
// sample.
template <typename E, typename T>
template <typename Row>
Row UnivariateDiscretizer<E, T>::gatherSorted(const Row& perSample, const SortedSamples& sorted)
{
    const size_t n = sorted.values.n_elem;
    Row gathered(n);
    constexpr size_t kReadAhead = 64; // as in orderedSamples: the reads lie far apart
    for (size_t k = 0; k < n; ++k)
    {
        if (k + kReadAhead < n)
            __builtin_prefetch(perSample.memptr() + sorted.sampleAt(k + kReadAhead));
        gathered(k) = perSample(sorted.sampleAt(k));
    }
    return gathered;
}

// sorted is taken by value so that its rows can be freed here, before the bin lists are built.
template <typename E, typename T>
template <typename Targets, typename MakeSplitter>
void UnivariateDiscretizer<E, T>::growBins(SortedSamples sorted, const Targets& perSampleTargets,
                                           MakeSplitter makeSplitter,
                                           const GrowthLimits& limits)
{
    // With unlimited bins on noisy data a bin holds one to three samples, so the per-bin vectors
    // cost about as much as the splitter's rows and statistics; they are made once those are gone.
    std::vector<E> binStats;
    {
        const Targets targets = gatherSorted(perSampleTargets, sorted);
        auto splitter = makeSplitter(sorted.values, sorted.weights, targets);
        const std::vector<size_t> cuts = buildTree(splitter, limits);
        binStats = summarizeLeaves(cuts, sorted.values.n_elem, splitter);
    }
    // Read before the reset, which leaves values with no elements.
    const size_t numPositions = sorted.values.n_elem;
    sorted.values.reset();
    sorted.weights.reset();
    fillBinLists(sorted, numPositions, binStats);
}

// Each accepted split adds one cut, the first position of its right child. The number of leaves is
// therefore one more than the number of cuts, and a root that cannot be split is a single leaf.
template <typename E, typename T>
std::vector<size_t> UnivariateDiscretizer<E, T>::buildTree(split::Splitter<E, T>& splitter,
                                                           const GrowthLimits& limits)
{
    using Candidate = split::UnivariateSplitCandidate;
    std::vector<size_t> cuts;
    const TreeGrower<Candidate> grower(limits);
    Candidate root = splitter.makeRootCandidate();

    const auto trySplit = [&splitter](Candidate& c, size_t leafSize) {
        return splitter.findBestSplit(c, leafSize);
    };
    const auto makeChildren = [&splitter](Candidate& c) { return splitter.makeChildren(c); };
    // The leaves tile the positions, so the cut positions alone describe them: 8 bytes a split,
    // where a search tree of the current leaves cost some 200 bytes a leaf, and an unlimited
    // growth on noisy data has a leaf for every one to three samples.
    const auto onSplit = [&cuts](Candidate& parent, std::vector<Candidate>&) {
        cuts.push_back(parent.rightStart);
    };
    grower.grow(root, trySplit, makeChildren, onSplit);
    splitter.dropBestSplits();

    // Splits are not made from left to right: a cut inside a left child comes after its parent's
    // cut yet lies before it. leafAt needs neighbouring cuts side by side.
    std::sort(cuts.begin(), cuts.end());
    treeState = 1;
    this->numLeaves = cuts.size() + 1;
    return cuts;
}

// Rebuilds leaf k from the sorted cuts. With cuts [3, 7] and 10 positions the leaves are 0 to 2, 3
// to 6 and 7 to 9, holding 3, 4 and 3 samples; end is inclusive.
template <typename E, typename T>
split::UnivariateSplitCandidate
UnivariateDiscretizer<E, T>::leafAt(const std::vector<size_t>& cuts, size_t k, size_t numPositions,
                                    const split::Splitter<E, T>& splitter) const
{
    split::UnivariateSplitCandidate leaf;
    leaf.start = k == 0 ? 0 : cuts.at(k - 1);
    const size_t next = k < cuts.size() ? cuts.at(k) : numPositions;
    // Rejects an empty leaf, as two equal cuts would give, and so keeps next - 1 from wrapping
    // below zero.
    if (next <= leaf.start || next > numPositions)
        throw std::out_of_range("Col::subvec(): indices out of bounds or incorrectly used");
    leaf.end = next - 1;
    leaf.count = next - leaf.start;
    leaf.weight = splitter.rangeWeight(leaf.start, leaf.end);
    // The last leaf keeps the root's unbounded edge.
    leaf.upperBound = k < cuts.size() ? splitter.cutThreshold(cuts.at(k))
                                      : std::numeric_limits<double>::infinity();
    return leaf;
}

// Reads what the bins need from the splitter while it still exists. The statistics go into one
// flat vector, leaf after leaf, instead of a vector per leaf; fillBinLists cuts it up again.
template <typename E, typename T>
std::vector<E> UnivariateDiscretizer<E, T>::summarizeLeaves(const std::vector<size_t>& cuts,
                                                            size_t numPositions,
                                                            split::Splitter<E, T>& splitter)
{
    if (treeState != 1)
        throw std::runtime_error("tree must be fit before leaves are processed");
    // Exact sizes: a fully grown tree has a bin for every two or three samples, and growing these
    // by doubling would hold up to twice their size at the peak of training.
    const size_t numBins = this->numLeaves + 1;
    const auto startEmpty = [numBins](auto& perBin) {
        perBin.clear();
        perBin.reserve(numBins);
    };
    startEmpty(binPredictions);
    startEmpty(thresholds);
    startEmpty(this->leafSampleCounts);
    startEmpty(this->leafNodeWeights);

    std::vector<E> binStats;
    for (size_t k = 0; k < this->numLeaves; ++k)
    {
        const split::UnivariateSplitCandidate leaf = leafAt(cuts, k, numPositions, splitter);
        const std::vector<E> stats = splitter.getPartitionStats(leaf);
        // The length per leaf is known only once the first leaf's statistics are read.
        if (k == 0)
            binStats.reserve(this->numLeaves * stats.size());
        binStats.insert(binStats.end(), stats.begin(), stats.end());
        binPredictions.push_back(splitter.leafValue(leaf));
        this->leafSampleCounts.push_back(leaf.count);
        this->leafNodeWeights.push_back(leaf.weight);
        thresholds.push_back(leaf.upperBound);
    }
    return binStats;
}

// Cuts the sorted samples and the flat statistics into per-bin vectors, then appends the missing
// bin. The counts from summarizeLeaves must be in place: counts 3, 4 and 3 make the bins start at
// 0, 3 and 7.
template <typename E, typename T>
void UnivariateDiscretizer<E, T>::fillBinLists(const SortedSamples& sorted, size_t numPositions,
                                               const std::vector<E>& binStats)
{
    const size_t numBins = this->numLeaves + 1;
    // Six numbers for 3 leaves give 2 per leaf. The result is 0 for a splitter without statistics,
    // whose bins then get empty vectors. numLeaves is at least 1 after buildTree, so the division
    // is defined.
    const size_t statsSize = binStats.size() / this->numLeaves;
    this->inSampleDiscretizations.clear();
    this->inSampleDiscretizations.reserve(numBins);
    this->leafStats.clear();
    this->leafStats.reserve(numBins);
    size_t start = 0;
    for (size_t k = 0; k < this->numLeaves; ++k)
    {
        const size_t count = this->leafSampleCounts.at(k);
        if (start + count > numPositions || (k + 1) * statsSize > binStats.size())
            throw std::out_of_range("UnivariateDiscretizer: bin " + std::to_string(k) +
                                    " lies outside the sorted samples or statistics");
        // orderedSamples does not fill indices, so there is nothing to copy; the empty list still
        // keeps the list numbers in step with the bins.
        if (sorted.order != nullptr)
            this->inSampleDiscretizations.emplace_back();
        else
            this->inSampleDiscretizations.emplace_back(sorted.indices.begin() + start,
                                                       sorted.indices.begin() + start + count);
        this->leafStats.emplace_back(binStats.begin() + k * statsSize,
                                     binStats.begin() + (k + 1) * statsSize);
        start += count;
    }

    treeState = 2;
    // The missing bin goes last, at index numLeaves, which binOf relies on. thresholds and
    // binPredictions get no entry for it here.
    this->inSampleDiscretizations.push_back(missingIndices);
    this->leafStats.push_back(missingStats);
    this->leafSampleCounts.push_back(missingCount);
    this->leafNodeWeights.push_back(missingWeight);
    // Set last, so a throw above never sets it.
    this->trained = 1;
}

// missingIndices is a second copy of the missing bin's list. Swapping with a temporary frees its
// memory, where clear would keep the capacity.
template <typename E, typename T>
void UnivariateDiscretizer<E, T>::releaseSampleLists()
{
    InnerDiscretizerBase<E>::releaseSampleLists();
    std::vector<size_t>().swap(missingIndices);
}

// With 3 leaves, NaN and both infinities give bin 3, the last one. Finite values are looked up
// among the upper bounds, which end in infinity.
template <typename E, typename T>
size_t UnivariateDiscretizer<E, T>::binOf(double v) const
{
    if (!std::isfinite(v))
        return this->leafStats.size() - 1;
    return UnivariateThresholds::regularBinOf(thresholds, v);
}

// X holds one sample per column and must have the trained feature in the same row as in training.
template <typename E, typename T>
void UnivariateDiscretizer<E, T>::transform(const arma::Mat<float>& X,
                                            arma::Row<arma::uword>& out) const
{
    this->requireTrained();
    if (featureIndex >= X.n_rows)
        throw std::invalid_argument("Trained feature must be an index < X.n_rows");
    out.zeros(X.n_cols);
    for (arma::uword i = 0; i < X.n_cols; ++i)
        out(i) = binOf(static_cast<double>(X(featureIndex, i)));
}

// Reads the first entry whatever featureIndex is, so the trained feature's value must stand in
// front.
template <typename E, typename T>
size_t UnivariateDiscretizer<E, T>::transformSample(const std::vector<float>& featureValues) const
{
    this->requireTrained();
    if (featureValues.empty())
        throw std::runtime_error("featureValues is empty");
    return binOf(static_cast<double>(featureValues.front()));
}

template <typename E, typename T>
size_t UnivariateDiscretizer<E, T>::transformValue(float value) const
{
    this->requireTrained();
    return binOf(static_cast<double>(value));
}

} // namespace discretize
