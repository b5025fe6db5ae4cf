// The memory candidate training takes at a node, against the memory the machine has free: a node
// with a child for every few samples and children of their own trains on as many columns per
// sample as groups of correct children, so its trainings may not fit, and pages the kernel cannot
// give when they are first written end the process without an error. Checked first, a node too wide raises std::bad_alloc (MemoryError in
// Python) and one that fits only with fewer trainings at once runs fewer. Bodies in
// training_memory.cpp.
#pragma once

#include "refine/care_set.hpp"
#include "refine/grouped_bins.hpp"

#include <cstdint>

namespace rebranch
{

/// Bytes one candidate training takes at its peak: the sorted copies of its columns, and the
/// per-group statistics of its nodes and bins (at most one bin per care sample).
std::uint64_t trainingBytes(std::uint64_t careSamples, std::uint64_t columns,
                            std::uint64_t groups);
/// The same for a training of the care set.
std::uint64_t trainingBytes(const CareSet& care);

/// Bytes the per-partition statistics of grown bins take once laid out for the routing.
std::uint64_t expandedStatsBytes(const GroupedBins& bins, std::uint64_t numPartitions);

/// Bytes the training columns of a care set take, fixed when its columns are laid out.
std::uint64_t careColumnBytes(std::uint64_t numColumns);

/// MemAvailable of /proc/meminfo in bytes, or the largest value when it cannot be read.
std::uint64_t availableMemory();

/// Throws std::bad_alloc when `bytes` exceed what is available. Smaller requests are not checked:
/// reading the memory figures costs more than a small node's refit.
void requireAvailable(std::uint64_t bytes);

/// How many of `wanted` trainings of `each` bytes may run at once: all of them when they fit in
/// half of what is available, else as many as fit there, and at least one. Throws std::bad_alloc
/// when not even one fits in all of it.
std::uint64_t trainingsThatFit(std::uint64_t each, std::uint64_t wanted);

} // namespace rebranch
