// The interfaces every discretizer implements: per-bin outputs and sample-to-bin mapping in
// InnerDiscretizerBase, the two Train signatures, and the thresholds of one-feature discretizers.
// Univariate and categorical discretizers implement them in their own headers.
#pragma once

#include "core/discretize/growth_limits.hpp"

#include <algorithm>
#include <armadillo>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace discretize
{

class UnivariateThresholds;
template <typename E, typename T>
class CategoricalDiscretizer;

/// Root interface of all discretizers. A trained discretizer has numLeaves regular bins followed by
/// one missing bin, and every per-bin vector has numLeaves + 1 entries.
template <typename E>
class InnerDiscretizerBase
{
  public:
    InnerDiscretizerBase() = default;
    virtual ~InnerDiscretizerBase() = default;
    // Declared because the virtual destructor would otherwise suppress the moves: a discretizer
    // moved into its holder after Train would copy every per-bin vector instead.
    InnerDiscretizerBase(const InnerDiscretizerBase&) = default;
    InnerDiscretizerBase(InnerDiscretizerBase&&) noexcept = default;
    InnerDiscretizerBase& operator=(const InnerDiscretizerBase&) = default;
    InnerDiscretizerBase& operator=(InnerDiscretizerBase&&) noexcept = default;

    /// The value of numLeaves (no training check).
    virtual size_t getNumLeaves() const { return numLeaves; }
    /// Bin of every column of X, written into out (resized to X.n_cols).
    virtual void transform(const arma::Mat<float>& X, arma::Row<arma::uword>& out) const = 0;
    /// Bin of one sample given the values of the features the discretizer reads.
    virtual size_t transformSample(const std::vector<float>& featureValues) const = 0;
    /// The bin of one sample of a discretizer over one feature: transformSample({value}),
    /// without the vector where a discretizer can look the value up directly.
    virtual size_t transformValue(float value) const
    {
        return transformSample(std::vector<float>{value});
    }

    /// Drops the lists of which training samples fell in which bin, keeping one empty list per
    /// bin and everything routing and export read: bins, thresholds, statistics, predictions.
    /// A tree calls it on each routing it installs, so it holds O(bins) per node, not O(samples).
    virtual void releaseSampleLists()
    {
        for (std::vector<size_t>& samples : inSampleDiscretizations)
            std::vector<size_t>().swap(samples);
    }

    /// The thresholds of a one-feature discretizer; null for every other kind. The object tells
    /// its kind itself rather than through dynamic_cast, because a routing made in one extension
    /// module is read in another: a module that links its own copy of the C++ runtime (libc++,
    /// statically, as the portable wheels do) has its own type_info objects, and a cast of an
    /// object made in another module fails there.
    virtual const UnivariateThresholds* univariateThresholds() const { return nullptr; }
    /// The decision chain of a categorical classification discretizer; null for every other kind.
    virtual const CategoricalDiscretizer<double, arma::uword>* categoricalClassification() const
    {
        return nullptr;
    }

    /// Throws unless a training run has completed; every reader of the per-bin outputs calls it.
    void requireTrained() const
    {
        if (trained != 1)
            throw std::runtime_error("Cannot use discretizer outputs without first training it");
    }

    std::int32_t trained = 0;
    std::vector<std::vector<size_t>> inSampleDiscretizations; ///< training sample indices per bin
    std::vector<size_t> leafSampleCounts;
    std::vector<E> leafNodeWeights;
    std::vector<std::vector<E>> leafStats; ///< statistics vector per bin
    size_t numLeaves = 0;                  ///< regular bins; may be overwritten from outside
};

/// A discretizer trained on class labels 0 .. numClasses-1. Train takes the limits one by one,
/// as callers name them; every concrete discretizer implements trainWithin, which takes them as
/// one object, so the loose signature is written once.
class ClassificationDiscretizer : public virtual InnerDiscretizerBase<double>
{
  public:
    /// @param features only the entries the concrete discretizer reads are used
    /// @param sample_weights empty means every weight is 1
    void Train(const arma::Mat<float>& X,
               const arma::Col<arma::uword>& features,
               const arma::Row<arma::uword>& y,
               size_t numClasses,
               size_t minLeafSize,
               double minGainSplit,
               size_t maxDepth,
               size_t maxLeafNodes,
               const arma::Row<float>& sample_weights)
    {
        trainWithin(X, features, y, numClasses,
                    {minLeafSize, minGainSplit, maxDepth, maxLeafNodes}, sample_weights);
    }

    /// Train with the limits as one object.
    virtual void trainWithin(const arma::Mat<float>& X, const arma::Col<arma::uword>& features,
                             const arma::Row<arma::uword>& y, size_t numClasses,
                             const GrowthLimits& limits,
                             const arma::Row<float>& sample_weights) = 0;
};

/// A discretizer trained on real targets; Train and trainWithin as for classification.
class RegressionDiscretizer : public virtual InnerDiscretizerBase<double>
{
  public:
    void Train(const arma::Mat<float>& X,
               const arma::Col<arma::uword>& features,
               const arma::Row<float>& y,
               size_t minLeafSize,
               double minGainSplit,
               size_t maxDepth,
               size_t maxLeafNodes,
               const arma::Row<float>& sample_weights)
    {
        trainWithin(X, features, y, {minLeafSize, minGainSplit, maxDepth, maxLeafNodes},
                    sample_weights);
    }

    virtual void trainWithin(const arma::Mat<float>& X, const arma::Col<arma::uword>& features,
                             const arma::Row<float>& y, const GrowthLimits& limits,
                             const arma::Row<float>& sample_weights) = 0;
};

/// The thresholds of a one-feature discretizer: ascending upper bounds of its regular bins.
class UnivariateThresholds
{
  public:
    virtual ~UnivariateThresholds() = default;
    virtual const std::vector<double>& getThresholds() const = 0;

    /// The regular bin of a finite v: the number of thresholds strictly below it. Static, so a
    /// caller binning many values reads the thresholds once.
    static size_t regularBinOf(const std::vector<double>& thresholds, double v)
    {
        return static_cast<size_t>(std::lower_bound(thresholds.begin(), thresholds.end(), v) -
                                   thresholds.begin());
    }
};

} // namespace discretize
