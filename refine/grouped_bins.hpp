// Candidate routings grown on a care set's grouped columns. A column of the care set stands for
// one column per partition of its group, all with the same value, weight and sample, so the
// one-feature discretizer that today's rule grows on the expanded columns (one class per
// partition) can be grown on the grouped ones: within a group every class total takes the same
// additions in the same order, so one total per group holds every class's bits. Only the
// impurities sum over all partitions; where the weights are whole numbers the totals are exact
// and each cut is scored from its groups with a proven bound on the difference, and scored over
// the partitions in their order when the bound cannot tell two cuts apart. Bodies in
// grouped_bins.cpp.
#pragma once

#include "core/common/criterion.hpp"
#include "core/discretize/inner_discretizer_base.hpp"
#include "core/tree/orvex_tree_model.hpp"
#include "refine/care_set.hpp"

#include <armadillo>
#include <cstdint>
#include <memory>
#include <vector>

namespace rebranch
{

/// The bins of a one-feature discretizer with their statistics per group of partitions.
struct GroupedBins
{
    std::uint64_t feature = 0;
    std::vector<double> thresholds;              ///< per regular bin: its upper bound
    std::vector<std::vector<double>> groupStats; ///< per bin, then the missing bin: per group
    std::vector<size_t> counts;                  ///< per bin, then missing: expanded columns
    std::vector<double> weights;                 ///< per bin, then missing: their weight
    std::vector<size_t> predictions;             ///< per regular bin: first partition of largest
    /// No care column had a finite value: nothing was grown, and nothing may be installed.
    bool empty() const { return thresholds.empty(); }
};

/// The bins the univariate discretizer of `criterion` (Gini or Entropy) grows on the expanded
/// training columns of `care` for `feature`, bit for bit.
GroupedBins growGroupedBins(criteria::Criterion criterion, const CareSet& care, const arma::Mat<float>& X,
                            std::uint64_t feature, const orvex::DiscretizerParams& params,
                            std::uint64_t maxLeafNodes);

/// Per bin (regular bins, then the missing bin), the first partition of largest weight.
std::vector<std::uint64_t> binToPartitionMap(const GroupedBins& bins,
                                             const PartitionGroups& groups);

/// The trained discretizer the bins describe, as Train on the expanded columns leaves it once its
/// sample lists are released.
std::unique_ptr<discretize::ClassificationDiscretizer> expandedDiscretizer(criteria::Criterion criterion,
                                                               const GroupedBins& bins,
                                                               const PartitionGroups& groups);

} // namespace rebranch
