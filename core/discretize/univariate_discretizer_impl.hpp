// Bodies of the univariate discretizer's shared training steps and mappings; see
// univariate_discretizer.hpp.
#pragma once

#include "core/discretize/tree_grower.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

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
    featureIndex = feature;
}

template <typename E, typename T>
template <typename AddToMissingStats>
typename UnivariateDiscretizer<E, T>::SortedSamples
UnivariateDiscretizer<E, T>::sortSamples(const arma::Mat<float>& X,
                                         const arma::Row<float>& sample_weights,
                                         AddToMissingStats addToMissingStats)
{
    const size_t n = X.n_cols;
    std::vector<std::pair<float, size_t>> finite;
    finite.reserve(n);
    missingCount = 0;
    missingWeight = 0.0;
    missingIndices.clear();
    for (size_t s = 0; s < n; ++s)
    {
        const float value = X(featureIndex, s);
        if (std::isfinite(static_cast<double>(value)))
        {
            finite.emplace_back(value, s);
            continue;
        }
        const double w = sample_weights.is_empty() ? 1.0 : static_cast<double>(sample_weights(s));
        addToMissingStats(s, w);
        missingWeight += w;
        ++missingCount;
        missingIndices.push_back(s);
    }
    // Ties are ordered by sample index so that training is reproducible.
    std::sort(finite.begin(), finite.end());

    SortedSamples sorted;
    sorted.indices.resize(finite.size());
    sorted.values.set_size(finite.size());
    sorted.weights.set_size(finite.size());
    for (size_t k = 0; k < finite.size(); ++k)
    {
        const size_t s = finite[k].second;
        sorted.indices[k] = s;
        sorted.values(k) = finite[k].first;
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

template <typename E, typename T>
template <typename Row>
Row UnivariateDiscretizer<E, T>::gatherSorted(const Row& perSample,
                                              const std::vector<size_t>& sortedIdx)
{
    Row sorted(sortedIdx.size());
    for (size_t k = 0; k < sortedIdx.size(); ++k)
        sorted(k) = perSample(sortedIdx[k]);
    return sorted;
}

template <typename E, typename T>
void UnivariateDiscretizer<E, T>::buildTree(Splitter<E, T>& splitter, size_t minLeafSize,
                                            double minGainSplit, size_t maxDepth,
                                            size_t maxLeafNodes)
{
    using Candidate = UnivariateSplitCandidate;
    leaves.clear();
    const TreeGrower<Candidate> grower(minLeafSize, minGainSplit, maxDepth, maxLeafNodes);
    Candidate root = splitter.makeRootCandidate();
    leaves[{root.start, root.end}] = root;

    const auto trySplit = [&splitter](Candidate& c, size_t leafSize) {
        return splitter.findBestSplit(c, leafSize);
    };
    const auto makeChildren = [&splitter](Candidate& c) { return splitter.makeChildren(c); };
    const auto onSplit = [this](Candidate& parent, std::vector<Candidate>& children) {
        leaves.erase({parent.start, parent.end});
        for (const Candidate& child : children)
            leaves[{child.start, child.end}] = child;
    };
    grower.grow(root, trySplit, makeChildren, onSplit);

    treeState = 1;
    this->numLeaves = leaves.size();
}

template <typename E, typename T>
void UnivariateDiscretizer<E, T>::processLeaves(const std::vector<size_t>& sortedIdx,
                                                Splitter<E, T>& splitter)
{
    if (treeState != 1)
        throw std::runtime_error("tree must be fit before leaves are processed");
    this->inSampleDiscretizations.clear();
    binPredictions.clear();
    thresholds.clear();
    this->leafStats.clear();
    this->leafSampleCounts.clear();
    this->leafNodeWeights.clear();

    for (const auto& [range, leaf] : leaves)
    {
        if (leaf.start > leaf.end || leaf.end >= sortedIdx.size())
            throw std::out_of_range("Col::subvec(): indices out of bounds or incorrectly used");
        this->inSampleDiscretizations.emplace_back(sortedIdx.begin() + leaf.start,
                                                   sortedIdx.begin() + leaf.end + 1);
        binPredictions.push_back(splitter.leafValue(leaf));
        this->leafStats.push_back(splitter.getPartitionStats(leaf));
        this->leafSampleCounts.push_back(leaf.count);
        this->leafNodeWeights.push_back(leaf.weight);
        thresholds.push_back(leaf.upperBound);
    }

    treeState = 2;
    this->inSampleDiscretizations.push_back(missingIndices);
    this->leafStats.push_back(missingStats);
    this->leafSampleCounts.push_back(missingCount);
    this->leafNodeWeights.push_back(missingWeight);
    this->trained = 1;
}

template <typename E, typename T>
size_t UnivariateDiscretizer<E, T>::binOf(double v) const
{
    if (!std::isfinite(v))
        return this->leafStats.size() - 1;
    return static_cast<size_t>(std::lower_bound(thresholds.begin(), thresholds.end(), v) -
                               thresholds.begin());
}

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

template <typename E, typename T>
size_t UnivariateDiscretizer<E, T>::transformSample(const std::vector<float>& featureValues) const
{
    this->requireTrained();
    if (featureValues.empty())
        throw std::runtime_error("featureValues is empty");
    return binOf(static_cast<double>(featureValues.front()));
}
