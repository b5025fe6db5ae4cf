// Restoring a discretizer to a trained state saved from another one, so that the copy maps samples
// and reports its bins exactly as the original did. Bodies in saved_bins_impl.hpp.
#pragma once

#include "core/discretize/categorical_discretizer.hpp"
#include "core/discretize/univariate_discretizer.hpp"

#include <string>
#include <vector>

namespace discretize
{

/// The per-bin outputs of a trained discretizer: one entry per regular bin, then the missing bin.
/// T is the type of a bin prediction.
template <typename T>
struct SavedBins
{
    std::vector<T> binPredictions; ///< univariate: regular bins only; categorical: every bin
    std::vector<std::vector<size_t>> inSampleDiscretizations;
    std::vector<size_t> leafSampleCounts;
    std::vector<double> leafNodeWeights;
    std::vector<std::vector<double>> leafStats;
};

/// Makes d trained with the given bins; numLeaves becomes the number of regular bins. Throws
/// std::invalid_argument naming the operation, leaving d unchanged, unless there is at least one
/// regular bin, every per-bin vector has one entry per bin and the thresholds are the ascending
/// upper bounds of the regular bins: finite, strictly increasing, the last +infinity.
template <typename T>
void restoreTrained(UnivariateDiscretizer<double, T>& d, size_t featureIndex,
                    std::vector<double> thresholds, SavedBins<T> bins,
                    const std::string& operation);

/// The same for a categorical discretizer, whose chain must end in a regular bin from every node:
/// a leaf names a regular bin; an inner node tests one of featureIndices, sends a sample that has
/// it to a regular bin and the others to a later node.
template <typename T>
void restoreTrained(CategoricalDiscretizer<double, T>& d, std::vector<arma::uword> featureIndices,
                    std::vector<CategoricalNode> chain, SavedBins<T> bins,
                    const std::string& operation);

} // namespace discretize

#include "saved_bins_impl.hpp"
