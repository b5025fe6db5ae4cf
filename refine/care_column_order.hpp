// The sorted order of a care set's training columns by one feature, read off a sorted order of
// samples instead of sorted per node and feature. Bodies in care_column_order.cpp; the sample
// orders are sample_orders.hpp.
#pragma once

#include "refine/care_set.hpp"
#include "refine/sample_bits.hpp"

#include <cstdint>
#include <vector>

namespace rebranch
{

/// A care sample's columns are consecutive and the care samples ascend, so listing each one's
/// columns where it stands in a sorted sample order gives the columns by ascending (value,
/// column): the order the routing discretizer's own sort gives them.
class CareColumnOrder
{
  public:
    /// @param numSamples the data set's sample count, above every care sample
    CareColumnOrder(const CareSet& careSet, size_t numSamples);

    /// The columns whose sample appears in `sampleOrder`, in its order; given a sorted order
    /// that holds every care sample with a finite value of the feature, the sorted columns.
    std::vector<size_t> columnsOf(const std::vector<size_t>& sampleOrder) const;

  private:
    const CareSet& careSet;
    SampleBits careSamples;
};

} // namespace rebranch
