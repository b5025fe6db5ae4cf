// The one-feature discretizer: orders the samples by the feature, grows a tree of position ranges
// with a splitter, and turns its leaves into bins bounded by thresholds, plus a missing bin for
// non-finite values. The classification and regression families add only Train; bodies in
// univariate_discretizer_impl.hpp.
#pragma once

#include "core/discretize/inner_discretizer_base.hpp"
#include "core/split/splitter.hpp"

#include <cstdint>
#include <vector>

namespace discretize
{

/// A feature's samples already in training order, by sample index: the finite ones ascending by
/// value (ties in the order their statistics add up), then the non-finite ones in that order.
/// A discretizer trained on them keeps no sample lists, since the order names each bin's samples:
/// the regular bins hold consecutive runs of `finite` (leafSampleCounts long), the missing bin
/// holds `missing`.
struct OrderedSamples
{
    const std::uint32_t* finite = nullptr;
    size_t numFinite = 0;
    const std::uint32_t* missing = nullptr;
    size_t numMissing = 0;
};

template <typename E, typename T>
class UnivariateDiscretizer : public virtual InnerDiscretizerBase<E>, public UnivariateThresholds
{
  public:
    size_t getNumLeaves() const override { return this->numLeaves; }
    /// Bin of every column of X from row featureIndex; non-finite values go to the missing bin.
    void transform(const arma::Mat<float>& X, arma::Row<arma::uword>& out) const override;
    /// Bin of the first entry of featureValues; further entries are ignored.
    size_t transformSample(const std::vector<float>& featureValues) const override;
    size_t transformValue(float value) const override;
    const std::vector<double>& getThresholds() const override { return thresholds; }
    const UnivariateThresholds* univariateThresholds() const override { return this; }
    /// Also drops the missing samples' indices.
    void releaseSampleLists() override;

    std::int32_t treeState = 0; ///< 0 new, 1 tree grown, 2 leaves processed
    size_t featureIndex = 0;
    std::vector<T> binPredictions;   ///< per regular bin
    std::vector<double> thresholds;  ///< per regular bin: its upper bound, the last +infinity
    std::vector<double> missingStats;
    size_t missingCount = 0;
    double missingWeight = 0.0;
    std::vector<size_t> missingIndices;

  protected:
    /// The finite samples in ascending order of the trained feature, as the splitter sees them.
    struct SortedSamples
    {
        /// Sample index of each position; empty when `order` names them.
        std::vector<size_t> indices;
        /// Sample index of each position, for samples that came in training order: the bins then
        /// keep no sample lists.
        const std::uint32_t* order = nullptr;
        arma::Row<float> values;
        arma::Row<float> weights;

        size_t sampleAt(size_t position) const
        {
            return order != nullptr ? order[position] : indices.at(position);
        }
    };

    /// Checks X, y and features and sets featureIndex.
    void selectFeature(const arma::Mat<float>& X, const arma::Col<arma::uword>& features,
                       size_t yLength);
    /// Resets the missing-bin members and collects the samples whose value is not finite, calling
    /// addToMissingStats(sample, weight) for each in ascending index order; missingStats must
    /// already hold the family's zero statistics. Returns the finite samples in sorted order.
    template <typename AddToMissingStats>
    SortedSamples sortSamples(const arma::Mat<float>& X, const arma::Row<float>& sample_weights,
                              AddToMissingStats addToMissingStats);
    /// As sortSamples, for samples that come in training order: feature `feature` of X at them,
    /// with sample indices in place of positions. Sets featureIndex.
    template <typename AddToMissingStats>
    SortedSamples orderedSamples(const arma::Mat<float>& X, size_t feature,
                                 const OrderedSamples& order,
                                 const arma::Row<float>& sample_weights,
                                 AddToMissingStats addToMissingStats);
    /// Grows the bins on the sorted samples and marks the discretizer trained.
    /// @param perSampleTargets labels or targets by sample index; the splitter reads them sorted
    /// @param makeSplitter makeSplitter(values, weights, sortedTargets) returns the splitter
    template <typename Targets, typename MakeSplitter>
    void growBins(SortedSamples sorted, const Targets& perSampleTargets, MakeSplitter makeSplitter,
                  const GrowthLimits& limits);

  private:
    /// Empties the missing bin.
    void clearMissing();
    /// Puts sample s of weight w (1 without weights) in the missing bin; its index is listed too
    /// if listed.
    template <typename AddToMissingStats>
    void addMissing(size_t s, const arma::Row<float>& sample_weights,
                    AddToMissingStats& addToMissingStats, bool listed);
    /// The entries of a per-sample row in the sorted order.
    template <typename Row>
    static Row gatherSorted(const Row& perSample, const SortedSamples& sorted);
    /// Grows the tree of position ranges; returns the positions of its cuts (the first position
    /// above each) in ascending order, so that its leaves are the ranges between them.
    std::vector<size_t> buildTree(split::Splitter<E, T>& splitter, const GrowthLimits& limits);
    /// Fills the per-bin outputs the splitter knows (predictions, thresholds, sample counts and
    /// weights) for the regular bins; returns their statistics vectors, one after the other.
    std::vector<E> summarizeLeaves(const std::vector<size_t>& cuts, size_t numPositions,
                                   split::Splitter<E, T>& splitter);
    /// Cuts the bins' statistics, and the sorted sample indices unless an order names them, into
    /// per-bin vectors, appends the missing bin and marks the discretizer trained.
    void fillBinLists(const SortedSamples& sorted, size_t numPositions,
                      const std::vector<E>& binStats);
    /// Leaf k of the grown tree, as the splitter's per-range lookups take it.
    split::UnivariateSplitCandidate leafAt(const std::vector<size_t>& cuts, size_t k,
                                           size_t numPositions,
                                           const split::Splitter<E, T>& splitter) const;
    /// Number of thresholds strictly below v, or the missing bin for a non-finite v.
    size_t binOf(double v) const;
};

} // namespace discretize

#include "univariate_discretizer_impl.hpp"
