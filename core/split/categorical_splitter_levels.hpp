// Which samples have which category, read once: from the indicator rows of X, or from one integer
// code per sample. The chain search works from these lists instead of re-reading X per node, and
// the code form never needs a samples x levels matrix at all.
#pragma once

#include <armadillo>
#include <cstddef>
#include <vector>

namespace split
{

/// The categories of a categorical input as two cross-referenced lists. Categories are numbered
/// by slot: the distinct feature ids, in order of first appearance in the feature list.
class CategoricalLevels
{
  public:
    static constexpr size_t kNoSlot = static_cast<size_t>(-1);

    /// The categories of every column of X in the rows of features (hasCategory of each value).
    /// Every feature must be below X.n_rows.
    static CategoricalLevels ofIndicatorRows(const arma::Mat<float>& X,
                                             const std::vector<arma::uword>& features);
    /// One category per sample, codes(i), as the one-hot rows 0 .. nLevels-1 would give it.
    /// std::invalid_argument for a code at or beyond nLevels.
    static CategoricalLevels ofCodes(const arma::Row<arma::uword>& codes, size_t nLevels);

    size_t numSamples() const { return sampleStart.size() - 1; }
    size_t numSlots() const { return levelStart.size() - 1; }
    /// The slot of a feature id; kNoSlot for an id not in the feature list.
    size_t slotOf(arma::uword feature) const;

    /// The samples that have the category of a slot, ascending.
    template <typename Visit>
    void forEachSample(size_t slot, Visit visit) const
    {
        for (size_t j = levelStart.at(slot); j < levelStart.at(slot + 1); ++j)
            visit(levelSamples[j]);
    }
    /// The slots of the categories one sample has, ascending.
    template <typename Visit>
    void forEachSlot(arma::uword sample, Visit visit) const
    {
        for (size_t j = sampleStart.at(sample); j < sampleStart.at(sample + 1); ++j)
            visit(sampleSlots[j]);
    }

  private:
    /// Builds both lists from (sample, slot) memberships given in ascending sample order.
    CategoricalLevels(size_t numSamples, std::vector<size_t> slotOfFeature, size_t numSlots,
                      const std::vector<size_t>& membershipSample,
                      std::vector<size_t> membershipSlot);

    std::vector<size_t> slotOfFeature;      ///< by feature id
    std::vector<size_t> levelStart;         ///< by slot, into levelSamples; one entry more
    std::vector<arma::uword> levelSamples;
    std::vector<size_t> sampleStart;        ///< by sample, into sampleSlots; one entry more
    std::vector<size_t> sampleSlots;
};

} // namespace split
