// Building the category lists; see categorical_splitter_levels.hpp.
#include "core/split/categorical_splitter_levels.hpp"

#include "core/split/categorical_splitter.hpp"

#include <stdexcept>
#include <string>
#include <utility>

namespace split
{

// Turns (sample, slot) memberships into two lists that can be walked by category or by sample.
// ofIndicatorRows and ofCodes each collect the pairs in ascending sample order and pass them to
// this constructor, which counts them, sums the counts into start offsets and then places the
// samples by slot. The slots are kept in the order given, so the per-sample ranges are right only
// if the pairs arrive sorted by sample.
CategoricalLevels::CategoricalLevels(size_t numSamples, std::vector<size_t> slotOfFeatureIn,
                                     size_t numSlots, const std::vector<size_t>& membershipSample,
                                     std::vector<size_t> membershipSlot)
    : slotOfFeature(std::move(slotOfFeatureIn)), levelStart(numSlots + 1, 0),
      levelSamples(membershipSlot.size()), sampleStart(numSamples + 1, 0),
      sampleSlots(std::move(membershipSlot))
{
    // Each count goes one place past its own index, so that the running sums below turn it into
    // the end of its range and the start of the next.
    for (size_t j = 0; j < sampleSlots.size(); ++j)
    {
        ++sampleStart.at(membershipSample[j] + 1);
        ++levelStart.at(sampleSlots[j] + 1);
    }
    for (size_t i = 0; i < numSamples; ++i)
        sampleStart[i + 1] += sampleStart[i];
    // Slots 1, 0, 1 over two slots count to {0, 1, 2} and sum to {0, 1, 3}: slot 0 owns entry 0,
    // slot 1 entries 1 and 2. A slot without samples gets an empty range.
    for (size_t s = 0; s < numSlots; ++s)
        levelStart[s + 1] += levelStart[s];
    // A counting sort by slot, stable, so each category keeps its samples ascending.
    std::vector<size_t> next(levelStart.begin(), levelStart.end() - 1);
    for (size_t j = 0; j < sampleSlots.size(); ++j)
        levelSamples.at(next.at(sampleSlots[j])++) = membershipSample[j];
}

size_t CategoricalLevels::slotOf(arma::uword feature) const
{
    // The table ends at the largest id it was built for, so larger ids are answered here without
    // reading past it.
    return feature < slotOfFeature.size() ? slotOfFeature[feature] : kNoSlot;
}

CategoricalLevels CategoricalLevels::ofIndicatorRows(const arma::Mat<float>& X,
                                                     const std::vector<arma::uword>& features)
{
    std::vector<size_t> slotOfFeature(X.n_rows, kNoSlot);
    std::vector<arma::uword> rows; // the feature id of each slot
    // A repeated feature keeps its first slot: {4, 1, 4} gives rows {4, 1}. An id at or beyond
    // X.n_rows makes at() throw std::out_of_range.
    for (const arma::uword f : features)
        if (slotOfFeature.at(f) == kNoSlot)
        {
            slotOfFeature[f] = rows.size();
            rows.push_back(f);
        }
    std::vector<size_t> membershipSample;
    std::vector<size_t> membershipSlot;
    // Column by column, so X is read once from contiguous memory.
    for (arma::uword i = 0; i < X.n_cols; ++i)
        for (size_t s = 0; s < rows.size(); ++s)
            if (hasCategory(X(rows[s], i)))
            {
                membershipSample.push_back(i);
                membershipSlot.push_back(s);
            }
    return CategoricalLevels(X.n_cols, std::move(slotOfFeature), rows.size(), membershipSample,
                             std::move(membershipSlot));
}

CategoricalLevels CategoricalLevels::ofCodes(const arma::Row<arma::uword>& codes, size_t nLevels)
{
    // Slot and code are the same number here, and a level that no sample has still keeps its slot.
    std::vector<size_t> slotOfFeature(nLevels);
    for (size_t level = 0; level < nLevels; ++level)
        slotOfFeature[level] = level;
    std::vector<size_t> membershipSample(codes.n_elem);
    std::vector<size_t> membershipSlot(codes.n_elem);
    for (arma::uword i = 0; i < codes.n_elem; ++i)
    {
        if (codes(i) >= nLevels)
            throw std::invalid_argument("category code " + std::to_string(codes(i)) +
                                        " is not below the number of levels " +
                                        std::to_string(nLevels));
        membershipSample[i] = i;
        membershipSlot[i] = codes(i);
    }
    return CategoricalLevels(codes.n_elem, std::move(slotOfFeature), nLevels, membershipSample,
                             std::move(membershipSlot));
}

} // namespace split
