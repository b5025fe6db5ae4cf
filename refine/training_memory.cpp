// Memory of candidate training; see training_memory.hpp.
#include "refine/training_memory.hpp"

#include <algorithm>
#include <fstream>
#include <limits>
#include <new>
#include <sstream>
#include <string>

namespace rebranch
{

namespace
{

/// Per column, what a training holds at once: the one-feature row, the sort's keys and order,
/// the sorted values, weights, groups, expanded starts and weight prefix, and the range tables'
/// slots (76 bytes, counted array by array).
constexpr std::uint64_t kTrainingBytesPerColumn = 80;
/// Per care sample and group: a sample's columns tie, so a growth ends with at most a bin per
/// care sample (about half as many on noisy labels), and bins hold one statistics row each in the
/// node table and in the summary, waiting nodes two in the best-split table.
constexpr std::uint64_t kTrainingBytesPerSampleGroup = 32;
/// A care set's column: its label and its weight.
constexpr std::uint64_t kCareBytesPerColumn = sizeof(arma::uword) + sizeof(float);
/// Requests below this are not checked.
constexpr std::uint64_t kUncheckedBytes = std::uint64_t{64} << 20;

} // namespace

std::uint64_t trainingBytes(std::uint64_t careSamples, std::uint64_t columns,
                            std::uint64_t groups)
{
    return kTrainingBytesPerColumn * columns + kTrainingBytesPerSampleGroup * careSamples * groups;
}

std::uint64_t trainingBytes(const CareSet& care)
{
    return trainingBytes(care.samples.size(), care.trainLabels.n_elem, care.groups.numGroups());
}

std::uint64_t expandedStatsBytes(const GroupedBins& bins, std::uint64_t numPartitions)
{
    return sizeof(double) * bins.groupStats.size() * numPartitions;
}

std::uint64_t careColumnBytes(std::uint64_t numColumns)
{
    return kCareBytesPerColumn * numColumns;
}

std::uint64_t availableMemory()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line))
    {
        std::istringstream fields(line);
        std::string name;
        std::uint64_t kib = 0;
        if (fields >> name >> kib && name == "MemAvailable:")
            return kib * 1024;
    }
    return std::numeric_limits<std::uint64_t>::max();
}

void requireAvailable(std::uint64_t bytes)
{
    if (bytes >= kUncheckedBytes && bytes > availableMemory())
        throw std::bad_alloc();
}

std::uint64_t trainingsThatFit(std::uint64_t each, std::uint64_t wanted)
{
    if (wanted == 0 || each < kUncheckedBytes / wanted)
        return wanted;
    const std::uint64_t available = availableMemory();
    if (each > available)
        throw std::bad_alloc();
    // Trainings at once take at most half of what is free, leaving the rest to the care set, the
    // tree and whatever else runs; one training may take more, rather than fail.
    return std::max<std::uint64_t>(1, std::min(wanted, available / 2 / each));
}

} // namespace rebranch
