// Bodies of the one-versus-rest search, root and children shared by both response types; see
// categorical_splitter.hpp.
#pragma once

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

#include "core/split/categorical_splitter_chain.hpp"

namespace split
{

// Carries a one-versus-rest categorical search from the root over all columns of X down to the
// children of a split. A node made by makeNode holds its sample list with the weight and impurity
// measured from it, findBestSplit hands the node to a chain search, and makeChildren turns the
// chosen off and on lists into two nodes. The splitter keeps only pointers to its four inputs, so
// these must outlive it. Sample lists hold column indices of X in ascending order from the root
// on, which complement and positionsIn rely on to match lists in one pass.
template <typename E, typename T>
CategoricalSplitter<E, T>::CategoricalSplitter(const arma::Mat<float>& X,
                                               const arma::Row<float>& sampleWeights,
                                               const std::vector<arma::uword>& featureIndices,
                                               const arma::Row<T>& responses)
    : X(&X), sampleWeights(&sampleWeights), featureIndices(&featureIndices),
      responses(&responses)
{
}

template <typename E, typename T>
E CategoricalSplitter<E, T>::totalWeight(const SampleList& samples) const
{
    return static_cast<E>(split::totalWeight(*sampleWeights, samples));
}

template <typename E, typename T>
CategoricalSplitCandidate
CategoricalSplitter<E, T>::makeNode(size_t depth, SampleList samples,
                                    std::vector<arma::uword> features) const
{
    CategoricalSplitCandidate node;
    node.depth = depth;
    node.samples = std::move(samples);
    node.features = std::move(features);
    // Read from node.samples, because the parameter was moved from above; weight and impurity need
    // the filled list too.
    node.count = node.samples.size();
    node.weight = totalWeight(node.samples);
    node.impurity = impurity(node.samples);
    return node;
}

template <typename E, typename T>
CategoricalSplitCandidate CategoricalSplitter<E, T>::makeRootCandidate() const
{
    SampleList all(X->n_cols);
    for (arma::uword i = 0; i < X->n_cols; ++i)
        all[i] = i;
    return makeNode(0, std::move(all), *featureIndices);
}

template <typename E, typename T>
typename CategoricalSplitter<E, T>::SampleList
CategoricalSplitter<E, T>::complement(const SampleList& samples, const SampleList& on)
{
    // on is the subsequence of samples with the category, so one merge step per sample finds it.
    SampleList off;
    // The subtraction is unsigned, so on must not be longer than samples.
    off.reserve(samples.size() - on.size());
    size_t next = 0;
    for (const arma::uword i : samples)
    {
        // For samples {2, 5, 7, 9} and on {5, 9}, next advances at 5 and 9, leaving off as {2, 7}.
        // An on entry out of order would never match, and the entries after it would land in off.
        if (next < on.size() && on[next] == i)
            ++next;
        else
            off.push_back(i);
    }
    return off;
}

template <typename E, typename T>
typename CategoricalSplitter<E, T>::SideScorer
CategoricalSplitter<E, T>::sideScorer(const SampleList&) const
{
    // Scores both sides directly from their lists and ignores the weights. The closure captures
    // this, so it must not be used after the splitter is gone.
    return [this](const SampleList& off, E, const SampleList& on, E)
    { return std::pair<E, E>(impurity(off), impurity(on)); };
}

template <typename E, typename T>
std::vector<size_t> CategoricalSplitter<E, T>::positionsIn(const SampleList& samples,
                                                           const SampleList& on)
{
    std::vector<size_t> positions;
    positions.reserve(on.size());
    // The number of positions found doubles as the index of the next on entry to look for: samples
    // {2, 5, 7, 9} and on {5, 9} give {1, 3}. The loop stops as soon as on is used up.
    for (size_t p = 0; p < samples.size() && positions.size() < on.size(); ++p)
        if (samples[p] == on[positions.size()])
            positions.push_back(p);
    return positions;
}

template <typename E, typename T>
std::optional<E> CategoricalSplitter<E, T>::impurityOfStatistics(const std::vector<E>&, E) const
{
    // An empty optional whatever the arguments: this body offers no impurity computed from sums
    // alone.
    return std::nullopt;
}

template <typename E, typename T>
std::optional<E> CategoricalSplitter<E, T>::statisticsTolerance() const
{
    return std::nullopt;
}

template <typename E, typename T>
E CategoricalSplitter<E, T>::gainOf(E parentImpurity, E parentWeight, E offImpurity,
                                    E offWeight, E onImpurity, E onWeight)
{
    // The sides' impurities are averaged by weight: parent impurity 0.5 and weight 4, with sides 0
    // and 0.5 of weight 2 each, give 0.5 - 1/4 = 0.25. parentWeight must not be zero.
    return parentImpurity - (offImpurity * offWeight + onImpurity * onWeight) / parentWeight;
}

template <typename E, typename T>
bool CategoricalSplitter<E, T>::findBestSplit(CategoricalSplitCandidate& c,
                                              size_t minLeafSize) const
{
    if (c.terminal)
        return false;
    // Any node, searched as the first node of a chain over its own samples.
    const CategoricalLevels levels = CategoricalLevels::ofIndicatorRows(*X, c.features);
    // The levels span all columns of X, not just c.samples, since sample lists hold column
    // indices.
    CategoricalChainSearch<E, T> search(*this, levels, c.samples);
    return search.findBestSplit(c, minLeafSize);
}

template <typename E, typename T>
std::vector<CategoricalSplitCandidate>
CategoricalSplitter<E, T>::makeChildren(const CategoricalSplitCandidate& c) const
{
    // Only the copy is moved from; the weights and impurities are read from c itself, so the order
    // in which the arguments are evaluated does not matter.
    return makeChildren(CategoricalSplitCandidate(c), totalWeight(c.offSamples),
                        impurity(c.offSamples), totalWeight(c.onSamples), impurity(c.onSamples));
}

template <typename E, typename T>
std::vector<CategoricalSplitCandidate>
CategoricalSplitter<E, T>::makeChildren(CategoricalSplitCandidate&& c, E offWeight,
                                        E offImpurity, E onWeight, E onImpurity) const
{
    // The off samples all lack the split category, so testing it again below them could not
    // separate anything.
    std::vector<arma::uword> remaining;
    remaining.reserve(c.features.size());
    std::copy_if(c.features.begin(), c.features.end(), std::back_inserter(remaining),
                 [&c](arma::uword f) { return f != c.splitFeature; });

    std::vector<CategoricalSplitCandidate> children(2);
    CategoricalSplitCandidate& off = children[0];
    CategoricalSplitCandidate& on = children[1];
    off.depth = on.depth = c.depth + 1;
    // Takes the lists out of c, so the caller must not count on them afterwards. The counts below
    // are therefore read from the children.
    off.samples = std::move(c.offSamples);
    off.features = std::move(remaining);
    off.count = off.samples.size();
    off.weight = offWeight;
    off.impurity = offImpurity;
    on.samples = std::move(c.onSamples);
    on.count = on.samples.size();
    on.weight = onWeight;
    on.impurity = onImpurity;
    // The on child gets no features, and findBestSplit returns false for it at once, so only the
    // off child can be split further.
    on.terminal = true;
    return children;
}

} // namespace split
