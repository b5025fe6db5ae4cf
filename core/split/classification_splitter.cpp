// Class-weight statistics and the Gini and entropy criteria of univariate growth.
#include "core/split/classification_splitter.hpp"

#include "core/split/impurity.hpp"
#include "core/split/sample_statistics.hpp"

#include <stdexcept>

namespace split
{

// Supplies class-weight statistics for univariate growth: the root's totals, the class a leaf
// predicts and the impurity of a range. Gini and entropy share all of this and hand themselves to
// the same cut scan. The labels are held by reference and must outlive the splitter, while
// rootTotals is copied.
ClassificationSplitter::ClassificationSplitter(const arma::Row<float>& values,
                                               const arma::Row<float>& weights,
                                               size_t numClasses,
                                               const arma::Row<arma::uword>& labels,
                                               const Stats& rootTotals)
    : Splitter(values, weights, numClasses), labels(labels), rootTotals(rootTotals)
{
    // An empty vector is accepted and means that the root must sum its own weights.
    if (!rootTotals.empty() && rootTotals.size() != numClasses)
        throw std::invalid_argument("ClassificationSplitter: rootTotals needs one weight per class");
}

UnivariateSplitCandidate ClassificationSplitter::makeRootCandidate()
{
    if (!rootTotals.empty())
        return makeRoot(labels.n_elem, rootTotals);
    return makeRoot(labels.n_elem,
                    classTotals(labels, weights, AllPositions(labels.n_elem), statsSize));
}

size_t ClassificationSplitter::leafValue(const UnivariateSplitCandidate& candidate)
{
    const Stats& classWeights = getPartitionStats(candidate);
    size_t best = 0;
    // The strict comparison keeps the lowest index on a tie: {2, 5, 5} gives class 1. With all
    // weights zero the answer is class 0.
    for (size_t k = 1; k < classWeights.size(); ++k)
        if (classWeights[k] > classWeights[best])
            best = k;
    return best;
}

double ClassificationSplitter::partitionImpurity(const UnivariateSplitCandidate& candidate)
{
    return impurity(getPartitionStats(candidate), candidate.start, candidate.end);
}

bool GiniSplitter::findBestSplit(UnivariateSplitCandidate& candidate, size_t minLeafSize)
{
    // Here *this has the final type GiniSplitter, so a scan templated on it can inline impurity.
    return searchCuts(*this, candidate, minLeafSize);
}

bool EntropySplitter::findBestSplit(UnivariateSplitCandidate& candidate, size_t minLeafSize)
{
    return searchCuts(*this, candidate, minLeafSize);
}

} // namespace split
