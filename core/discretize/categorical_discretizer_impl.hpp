// Bodies of the categorical discretizer's shared training steps and mappings; see
// categorical_discretizer.hpp.
#pragma once

#include "core/discretize/tree_grower.hpp"

#include <map>
#include <stdexcept>
#include <string>

namespace discretize
{

template <typename E, typename T>
void CategoricalDiscretizer<E, T>::checkResponseLength(const arma::Mat<float>& X, size_t yLength)
{
    if (yLength != X.n_cols)
        throw std::invalid_argument("y length must equal X.n_cols");
}

template <typename E, typename T>
void CategoricalDiscretizer<E, T>::selectFeatures(const arma::Mat<float>& X,
                                                  const arma::Col<arma::uword>& features)
{
    // Every index is tested before anything is stored, so a bad one leaves featureIndices as it
    // was. With 4 rows, index 3 passes and index 4 throws. Order and duplicates are kept.
    for (const arma::uword f : features)
        if (f >= X.n_rows)
            throw std::invalid_argument("feature index out of range for X");
    featureIndices.assign(features.begin(), features.end());
}

template <typename E, typename T>
split::CategoricalLevels CategoricalDiscretizer<E, T>::indicatorLevels(
    const arma::Mat<float>& X, const arma::Col<arma::uword>& features)
{
    // Has to run first, because the levels are read from the rows in featureIndices, not from the
    // features argument.
    selectFeatures(X, features);
    return split::CategoricalLevels::ofIndicatorRows(X, featureIndices);
}

template <typename E, typename T>
split::CategoricalLevels
CategoricalDiscretizer<E, T>::codeLevels(const arma::Row<arma::uword>& codes, size_t numLevels)
{
    // Read before featureIndices is resized, so an exception from here leaves the old feature list
    // in place.
    split::CategoricalLevels levels = split::CategoricalLevels::ofCodes(codes, numLevels);
    featureIndices.resize(numLevels);
    for (size_t level = 0; level < numLevels; ++level)
        featureIndices[level] = level;
    return levels;
}

template <typename E, typename T>
arma::Row<float> CategoricalDiscretizer<E, T>::trainingWeights(
    const arma::Mat<float>& X, const arma::Row<float>& sample_weights)
{
    // An empty row means unweighted: each sample counts as 1. Any other length than X.n_cols is an
    // error, never padded or cut.
    if (sample_weights.is_empty())
        return arma::Row<float>(X.n_cols, arma::fill::ones);
    if (sample_weights.n_elem != X.n_cols)
        throw std::invalid_argument("sample_weights length must match X.n_cols");
    return sample_weights;
}

template <typename E, typename T>
void CategoricalDiscretizer<E, T>::makeLeaf(const split::CategoricalSplitCandidate& candidate)
{
    // The leaf's position in leaves becomes its bin number, so the push has to precede the size()
    // - 1 below: with two leaves present, the new one is bin 2.
    leaves.push_back(candidate.samples);
    CategoricalNode leaf;
    leaf.leafIndex = leaves.size() - 1;
    // Replaces the whole node, which also resets an isLeaf that was set to false while the node
    // waited for a split. The node must already exist, or at() throws.
    nodes.at(candidate.nodeId) = leaf;
}

template <typename E, typename T>
void CategoricalDiscretizer<E, T>::buildTree(split::CategoricalSplitter<E, T>& splitter,
                                             const split::CategoricalLevels& levels,
                                             const GrowthLimits& limits)
{
    using Candidate = split::CategoricalSplitCandidate;
    // Reset before any work, so that an exception during growth leaves the discretizer marked
    // untrained and not holding a mix of old and new results.
    this->trained = 0;
    this->inSampleDiscretizations.clear();
    this->leafSampleCounts.clear();
    this->leafNodeWeights.clear();
    this->leafStats.clear();
    this->numLeaves = 0;
    // The root's entry exists from the start, because makeLeaf and onSplit both write through
    // nodes.at() and do not append the node they fill.
    nodes.assign(1, CategoricalNode{});
    leaves.clear();
    treeState = 0;

    Candidate root = splitter.makeRootCandidate();
    split::CategoricalChainSearch<E, T> search(splitter, levels, root.samples);
    // The impurity test comes first, so a root that is already pure is not searched. Either way
    // out gives a chain of one leaf, to which processLeaves adds the missing bin, making two bins.
    if (splitter.impurity(root.samples) <= kGrowthEpsilon ||
        !search.findBestSplit(root, limits.minLeafSize))
    {
        makeLeaf(root);
    }
    else
    {
        // Nodes found splittable but not yet split, by nodeId: exactly the nodes waiting in the
        // growth loop's frontier. Whatever is left when the loop stops becomes a leaf.
        std::map<size_t, Candidate> open{{root.nodeId, root}};
        // Every node the loop asks about was searched when it was recorded, under the same tests
        // the loop applies; the search is deterministic, so the loop takes the recorded result
        // instead of searching again. A node missing from the table had no split. The loop's
        // node differs from the recorded one only by the search's results, whose lists move
        // over: a node left in the table needs no more than its samples.
        const auto trySplit = [&open](Candidate& c, size_t) {
            if (c.terminal)
                return false;
            // The entry stays in the table after a hit. Only onSplit erases it, once the split has
            // really been made.
            const auto entry = open.find(c.nodeId);
            if (entry == open.end())
                return false;
            Candidate& recorded = entry->second;
            c.gain = recorded.gain;
            c.splitFeature = recorded.splitFeature;
            c.onSamples = std::move(recorded.onSamples);
            c.offSamples = std::move(recorded.offSamples);
            return true;
        };
        const auto makeChildren = [&search](Candidate& c) { return search.makeChildren(c); };
        // Records one split in the chain. If root node 0 splits on feature 7, its on samples
        // become leaf 0, the off child becomes node 1, and node 0 gets onLeaf 0 and nextNode 1. If
        // node 1 cannot be split, makeLeaf turns it into leaf 1.
        const auto onSplit = [&](Candidate& parent, std::vector<Candidate>& children) {
            Candidate& off = children.at(0);
            const Candidate& on = children.at(1);
            // Without this the loop after growth would turn the parent, already an inner node,
            // into a leaf and cut off the chain behind it.
            open.erase(parent.nodeId);
            leaves.push_back(on.samples);
            off.nodeId = nodes.size(); // written into the vector so the pushed copy carries it
            nodes.push_back(CategoricalNode{});
            // Taken only after the push_back above, which may reallocate nodes and would leave an
            // earlier reference dangling.
            CategoricalNode& inner = nodes.at(parent.nodeId);
            inner.isLeaf = false;
            inner.splitFeature = parent.splitFeature;
            inner.onLeaf = leaves.size() - 1;
            inner.nextNode = off.nodeId;

            // The same tests the growth loop applies before it pushes the off child.
            search.removeSamples(on.samples);
            // The search writes its result into a copy, so off stays as it was for makeLeaf and
            // for the growth loop; trySplit later moves the recorded lists over.
            Candidate searched = off;
            // A maxDepth of 0 means no depth limit. With maxDepth 3, an off child at depth 3
            // becomes a leaf without being searched.
            if (off.impurity <= kGrowthEpsilon ||
                (limits.maxDepth != 0 && off.depth >= limits.maxDepth) ||
                !search.findBestSplit(searched, limits.minLeafSize))
            {
                makeLeaf(off);
                return;
            }
            nodes.at(off.nodeId).isLeaf = false;
            open[off.nodeId] = std::move(searched);
        };
        const TreeGrower<Candidate> grower(limits);
        grower.grow(root, trySplit, makeChildren, onSplit);
        // Holds at most one entry, since each split erases the parent and adds at most its off
        // child. It is the end of the chain when growth stops early; without this step the chain
        // would have no final leaf.
        for (const auto& entry : open)
            makeLeaf(entry.second);
    }
    treeState = 1;
    // Counts the chain's leaves only; the missing bin that processLeaves appends is not included.
    this->numLeaves = leaves.size();
}

template <typename E, typename T>
void CategoricalDiscretizer<E, T>::processLeaves(const split::CategoricalSplitter<E, T>& splitter)
{
    // Rejects a second call on the same tree as well, because the first one moves the state on to
    // 2.
    if (treeState != 1)
        throw std::runtime_error("tree must be fit before leaves are processed");
    this->inSampleDiscretizations.clear();
    binPredictions.clear();
    this->leafStats.clear();
    this->leafSampleCounts.clear();
    this->leafNodeWeights.clear();

    // Fills the per-bin vectors in step, so that entry b of each describes leaves[b], the bin
    // number stored in the chain's nodes.
    for (const std::vector<arma::uword>& samples : leaves)
    {
        this->inSampleDiscretizations.emplace_back(samples.begin(), samples.end());
        binPredictions.push_back(splitter.leafValue(samples));
        this->leafStats.push_back(splitter.getPartitionStats(samples));
        this->leafSampleCounts.push_back(samples.size());
        this->leafNodeWeights.push_back(splitter.totalWeight(samples));
    }
    treeState = 2;

    const size_t statsSize = this->leafStats.empty() ? 0 : this->leafStats.front().size();
    // The missing bin goes last in every per-bin vector: with 3 leaves they end up 4 long and the
    // missing bin is 3. Its statistics are zeros of the same length as the other bins'.
    this->inSampleDiscretizations.emplace_back();
    this->leafStats.emplace_back(statsSize, 0.0);
    this->leafSampleCounts.push_back(0);
    this->leafNodeWeights.push_back(0.0);
    binPredictions.push_back(T(0));
    this->trained = 1;
}

template <typename E, typename T>
void CategoricalDiscretizer<E, T>::releaseSampleLists()
{
    InnerDiscretizerBase<E>::releaseSampleLists();
    // Swapping with an empty temporary gives the memory back, where clear() would keep the
    // capacity. The outer vector keeps its length, so the number of leaves can still be read.
    for (std::vector<arma::uword>& samples : leaves)
        std::vector<arma::uword>().swap(samples);
}

template <typename E, typename T>
std::vector<size_t> CategoricalDiscretizer<E, T>::binOfEachFeature(size_t numFeatures) const
{
    this->requireTrained();
    // Unset features follow the chain to its end; the first node that splits on a feature
    // decides the bin of a sample that has only that category.
    size_t node = 0;
    // The missing bin can serve as the mark for "not set", because onLeaf is always an index into
    // leaves and thus smaller.
    std::vector<size_t> onLeafOf(numFeatures, missingBin());
    // The step bound ends the loop even if the chain runs in a circle; walkChain below then
    // throws.
    for (size_t steps = 0; steps <= nodes.size() && !nodes.at(node).isLeaf; ++steps)
    {
        const CategoricalNode& current = nodes.at(node);
        if (current.splitFeature < numFeatures && onLeafOf[current.splitFeature] == missingBin())
            onLeafOf[current.splitFeature] = current.onLeaf;
        node = current.nextNode;
    }
    // Answering no at every node leads to the chain's last leaf. If node 0 sends feature 2 to bin
    // 0, node 1 sends feature 0 to bin 1 and the end is bin 2, three features give {1, 2, 0}.
    const size_t lastLeaf = walkChain([](arma::uword) { return false; });
    for (size_t& bin : onLeafOf)
        if (bin == missingBin())
            bin = lastLeaf;
    return onLeafOf;
}

template <typename E, typename T>
size_t CategoricalDiscretizer<E, T>::missingBin() const
{
    // Needs a non-empty leafStats, or the unsigned subtraction wraps around; the callers run
    // requireTrained first.
    return this->leafStats.size() - 1;
}

template <typename E, typename T>
template <typename HasCategory>
size_t CategoricalDiscretizer<E, T>::walkChain(HasCategory sampleHasCategory) const
{
    // Every step moves to a later node, so a chain from training ends within nodes.size() steps.
    size_t node = 0;
    for (size_t steps = 0; steps <= nodes.size(); ++steps)
    {
        const CategoricalNode& current = nodes.at(node);
        if (current.isLeaf)
            return current.leafIndex;
        // The earliest split wins: a sample with both features 2 and 5 takes the bin of whichever
        // is split on first.
        if (sampleHasCategory(current.splitFeature))
            return current.onLeaf;
        node = current.nextNode;
    }
    throw std::runtime_error("CategoricalDiscretizer: the chain of " +
                             std::to_string(nodes.size()) + " nodes does not end in a leaf");
}

template <typename E, typename T>
void CategoricalDiscretizer<E, T>::transform(const arma::Mat<float>& X,
                                             arma::Row<arma::uword>& out) const
{
    this->requireTrained();
    out.zeros(X.n_cols);
    for (arma::uword i = 0; i < X.n_cols; ++i)
    {
        // Kept apart from the walk because the chain may split on only some features. A sample
        // whose sole category was never split on belongs in the last leaf, not in the missing bin.
        bool anyActive = false;
        for (const arma::uword f : featureIndices)
            if (split::hasCategory(X(f, i)))
            {
                anyActive = true;
                break;
            }
        out(i) = anyActive ? walkChain([&X, i](arma::uword f) { return split::hasCategory(X(f,
                                                                                            i)); })
                           : missingBin();
    }
}

template <typename E, typename T>
size_t CategoricalDiscretizer<E, T>::transformSample(const std::vector<float>& featureValues) const
{
    // Tested before requireTrained, so a wrong length is reported as such even on an untrained
    // discretizer.
    if (featureValues.size() != featureIndices.size())
        throw std::invalid_argument(
            "featureValues length must match trained featureIndices count");
    this->requireTrained();
    bool anyActive = false;
    for (const float v : featureValues)
        anyActive = anyActive || split::hasCategory(v);
    if (!anyActive)
        return missingBin();
    // The chain stores row numbers while featureValues is ordered by position, so each id is
    // looked up: with featureIndices {4, 9}, a split on 9 reads featureValues[1].
    return walkChain([this, &featureValues](arma::uword f) {
        for (size_t k = 0; k < featureIndices.size(); ++k)
            if (featureIndices[k] == f)
                return split::hasCategory(featureValues.at(k));
        throw std::runtime_error("routing split feature not in featureIndices");
    });
}

} // namespace discretize
