// The memory candidate training takes at a node, against the memory the machine has free: a node
// with a child for every few samples trains on as many columns per sample as correct children, so
// its trainings may not fit, and pages the kernel cannot give when they are first written end the
// process without an error. Checked first, a node too wide raises std::bad_alloc (MemoryError in
// Python) and one that fits only with fewer trainings at once runs fewer. Bodies in
// training_memory.cpp.
#pragma once

#include "refine/care_set.hpp"

#include <cstdint>

namespace rebranch
{

/// Bytes one candidate training of the care set takes at its peak: the copies a univariate
/// discretizer makes of its columns, and the per-partition statistics of its bins (at most one bin
/// per care sample, about half as many on the data that makes such nodes).
std::uint64_t trainingBytes(const CareSet& care);

/// Bytes the training columns of a care set take, fixed when its columns are laid out.
std::uint64_t careColumnBytes(std::uint64_t numColumns);

/// MemAvailable of /proc/meminfo in bytes, or the largest value when it cannot be read.
std::uint64_t availableMemory();

/// Throws std::bad_alloc when `bytes` exceed what is available. Smaller requests are not checked:
/// reading the memory figures costs more than a small node's refit.
void requireAvailable(std::uint64_t bytes);

/// How many of `wanted` trainings of the care set may run at once: all of them when they fit in
/// half of what is available, else as many as fit there, and at least one. Throws std::bad_alloc
/// when not even one fits in all of it.
std::uint64_t trainingsThatFit(const CareSet& care, std::uint64_t wanted);

} // namespace rebranch
