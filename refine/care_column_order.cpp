// Sorted training columns of a care set from sorted samples; see care_column_order.hpp.
#include "refine/care_column_order.hpp"

namespace rebranch
{

// Expands a sorted sample order into a column order, using a bit set of the care samples to skip
// the other samples and to find each care sample's run of columns.
CareColumnOrder::CareColumnOrder(const CareSet& careSet, size_t numSamples)
    : careSet(careSet), careSamples(numSamples)
{
    careSamples.assign(careSet.samples);
}

std::vector<size_t> CareColumnOrder::columnsOf(const std::vector<size_t>& sampleOrder) const
{
    std::vector<size_t> columns;
    columns.reserve(careSet.trainLabels.n_elem);
    for (const size_t sample : sampleOrder)
    {
        if (!careSamples.contains(sample))
            continue;
        // The rank is the sample's position among the care samples: with care samples 3 and 7,
        // sample 7 has position 1 and owns the columns from columnStarts 1 up to columnStarts 2.
        const size_t position = careSamples.rank(sample);
        const std::uint64_t end = careSet.columnStarts.at(position + 1);
        for (std::uint64_t column = careSet.columnStarts.at(position); column < end; ++column)
            columns.push_back(column);
    }
    return columns;
}

} // namespace rebranch
