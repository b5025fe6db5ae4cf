// Bodies of the one-versus-rest search, root and children shared by both response types; see
// categorical_splitter.hpp.
#pragma once

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

// Grows a tree of sample lists: makeRootCandidate builds the first node, findBestSplit writes the
// winning feature and both sample lists into it, and makeChildren turns those lists into two new
// nodes. makeChildren trusts what the search left behind, so it has to follow a findBestSplit that
// returned true. Lists keep the order of their parent throughout, which complement and positionsIn
// need for their single forward pass. The inputs are held by pointer and read again for each
// statistic.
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
    // The leading :: picks the free function; unqualified, the name would find this member instead
    // and hide it.
    return static_cast<E>(::totalWeight(*sampleWeights, samples));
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
    node.count = node.samples.size();
    // Weight and impurity must read node.samples, because the samples parameter has been moved
    // from by now.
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
    // The feature list is copied, so nodes can drop features while the caller's vector stays as it
    // was.
    return makeNode(0, std::move(all), *featureIndices);
}

template <typename E, typename T>
std::vector<typename CategoricalSplitter<E, T>::SampleList>
CategoricalSplitter<E, T>::onSamplesPerFeature(const CategoricalSplitCandidate& c) const
{
    // Sample by sample, so that each column of X is read once from contiguous memory.
    std::vector<SampleList> on(c.features.size());
    for (const arma::uword i : c.samples)
        for (size_t k = 0; k < c.features.size(); ++k)
            if (hasCategory((*X)(c.features[k], i)))
                on[k].push_back(i);
    // Lists may overlap: a sample with two categories is in both, and one with none is in no list.
    return on;
}

template <typename E, typename T>
typename CategoricalSplitter<E, T>::SampleList
CategoricalSplitter<E, T>::complement(const SampleList& samples, const SampleList& on)
{
    // on is the subsequence of samples with the category, so one merge step per sample finds it.
    SampleList off;
    // The unsigned difference cannot wrap as long as on is a subsequence of samples.
    off.reserve(samples.size() - on.size());
    size_t next = 0;
    for (const arma::uword i : samples)
    {
        // With samples {2, 5, 7, 9} and on {5, 9}, 5 and 9 each advance next, leaving {2, 7}. An
        // entry of on that is out of order would stall next and send later matches to the off
        // side.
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
    // The weights go unused because impurity works from the lists alone. The lambda captures this,
    // so it must not outlive the splitter.
    return [this](const SampleList& off, E, const SampleList& on, E)
    { return std::pair<E, E>(impurity(off), impurity(on)); };
}

template <typename E, typename T>
std::vector<size_t> CategoricalSplitter<E, T>::positionsIn(const SampleList& samples,
                                                           const SampleList& on)
{
    std::vector<size_t> positions;
    positions.reserve(on.size());
    // positions.size() doubles as the index of the next entry of on to look for: samples {2, 5, 7,
    // 9} with on {5, 9} give {1, 3}.
    for (size_t p = 0; p < samples.size() && positions.size() < on.size(); ++p)
        if (samples[p] == on[positions.size()])
            positions.push_back(p);
    return positions;
}

template <typename E, typename T>
bool CategoricalSplitter<E, T>::findBestSplit(CategoricalSplitCandidate& c,
                                              size_t minLeafSize) const
{
    if (c.terminal)
        return false;
    const E parent = impurity(c.samples);
    const E W = totalWeight(c.samples);
    // W divides the gain below, so a node without weight has to leave here.
    if (W <= 0 || c.features.empty())
    {
        c.gain = 0.0;
        return false;
    }

    std::vector<SampleList> onLists = onSamplesPerFeature(c);
    const SideScorer scoreSides = sideScorer(c.samples);
    // Starting at minus infinity lets a split of zero or negative gain win, so true means that an
    // admissible split exists, not that it lowers the impurity.
    E best = -std::numeric_limits<E>::infinity();
    size_t bestPosition = c.features.size();
    SampleList bestOff;
    for (size_t k = 0; k < c.features.size(); ++k)
    {
        const SampleList& on = onLists[k];
        if (on.size() < minLeafSize || c.samples.size() - on.size() < minLeafSize)
            continue;
        SampleList off = complement(c.samples, on);
        const E wOn = totalWeight(on);
        const E wOff = totalWeight(off);
        const auto [offImpurity, onImpurity] = scoreSides(off, wOff, on, wOn);
        // For unit weights, Gini and labels {0, 0, 1, 1}, splitting off one sample of class 1
        // gives 0.5 - (4/9 * 3 + 0 * 1) / 4, about 0.167.
        const E g = parent - (offImpurity * wOff + onImpurity * wOn) / W;
        if (g > best) // strict: the first of equal gains wins, and a NaN never does
        {
            best = g;
            bestPosition = k;
            bestOff = std::move(off);
        }
    }
    if (bestPosition == c.features.size())
    {
        c.gain = 0.0;
        return false;
    }
    c.splitFeature = c.features[bestPosition];
    c.onSamples = std::move(onLists[bestPosition]);
    c.offSamples = std::move(bestOff);
    c.gain = best;
    return true;
}

template <typename E, typename T>
std::vector<CategoricalSplitCandidate>
CategoricalSplitter<E, T>::makeChildren(const CategoricalSplitCandidate& c) const
{
    std::vector<arma::uword> remaining;
    remaining.reserve(c.features.size());
    // Samples on the off side all lack this category, so testing it again could only give an empty
    // on side.
    std::copy_if(c.features.begin(), c.features.end(), std::back_inserter(remaining),
                 [&c](arma::uword f) { return f != c.splitFeature; });

    std::vector<CategoricalSplitCandidate> children;
    children.push_back(makeNode(c.depth + 1, c.offSamples, std::move(remaining)));
    children.push_back(makeNode(c.depth + 1, c.onSamples, {}));
    children.back().terminal = true;
    return children;
}
