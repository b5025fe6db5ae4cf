// The features of X that one call reads, copied alone into a small features x samples matrix,
// and the numbering between the caller's feature indices and the rows of that matrix.
#pragma once

#include "modules/common/array_conversion.hpp"

#include <algorithm>
#include <vector>

namespace arguments
{

/// A call that reads a few columns of a wide X copies and transposes only those. Row k of the
/// small matrix is the k-th smallest feature read, so ascending feature order is kept and every
/// comparison of indices behind the call gives the answer it gives on the whole X. Indices beyond
/// X are numbered past the small matrix's rows, one to one, so they fail the same checks there.
class FeatureSubset
{
  public:
    /// @param read the caller's indices the call reads, in any order, repeated or beyond X
    FeatureSubset(std::vector<arma::uword> read, arma::uword nFeatures) : nFeatures(nFeatures)
    {
        read.erase(std::remove_if(read.begin(), read.end(),
                                  [nFeatures](arma::uword f) { return f >= nFeatures; }),
                   read.end());
        std::sort(read.begin(), read.end());
        read.erase(std::unique(read.begin(), read.end()), read.end());
        kept = std::move(read);
    }

    /// The row of the small matrix that holds a feature read (or stands past it, for one
    /// beyond X).
    arma::uword toRow(arma::uword feature) const
    {
        if (feature >= nFeatures)
            return kept.size() + (feature - nFeatures);
        return static_cast<arma::uword>(std::lower_bound(kept.begin(), kept.end(), feature) -
                                        kept.begin());
    }
    /// The caller's index of a row numbered by toRow.
    arma::uword toFeature(arma::uword row) const
    {
        return row < kept.size() ? kept[row] : row - kept.size() + nFeatures;
    }
    /// The features list renumbered by toRow, entry by entry.
    arma::Col<arma::uword> toRows(const arma::Col<arma::uword>& features) const
    {
        arma::Col<arma::uword> rows(features.n_elem);
        for (arma::uword k = 0; k < features.n_elem; ++k)
            rows(k) = toRow(features(k));
        return rows;
    }
    /// The features read, as a features x samples matrix of X's samples.
    arma::Mat<float> rowsOf(const arrayconv::ForcedArray<float>& X) const
    {
        return arrayconv::toFeatureMatrix(X, kept);
    }

  private:
    arma::uword nFeatures;
    std::vector<arma::uword> kept; ///< the features read within X, ascending, once each
};

} // namespace arguments
