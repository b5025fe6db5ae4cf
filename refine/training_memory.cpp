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

/// Per column, what a training holds at once: the one-feature row, the discretizer's sorted
/// values, weights, positions and labels, the splitter's weight prefix and range tables, and
/// the bins' position lists (56 to 60 bytes, counted array by array).
constexpr std::uint64_t kTrainingBytesPerColumn = 64;
/// Per care sample and partition: bins hold one statistics row each in the growth's table, in
/// the summary and in the trained discretizer, and a growth on noisy labels ends with a bin for
/// every second care sample or so. With the figure above: 580 MB for a wide root of 5000
/// samples and 2424 children, where one training took 470 MB more than the care set.
constexpr std::uint64_t kTrainingBytesPerSamplePartition = 16;
/// A care set's column: its label and its weight.
constexpr std::uint64_t kCareBytesPerColumn = sizeof(arma::uword) + sizeof(float);
/// Requests below this are not checked.
constexpr std::uint64_t kUncheckedBytes = std::uint64_t{64} << 20;

} // namespace

std::uint64_t trainingBytes(const CareSet& care)
{
    return kTrainingBytesPerColumn * care.trainLabels.n_elem +
           kTrainingBytesPerSamplePartition * care.samples.size() * care.numPartitions;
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

std::uint64_t trainingsThatFit(const CareSet& care, std::uint64_t wanted)
{
    const std::uint64_t each = trainingBytes(care);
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
