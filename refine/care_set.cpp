// The two care-set rules over one shared builder; see care_set.hpp.
#include "refine/care_set.hpp"

#include "refine/rebranch_adapter.hpp"
#include "refine/sample_leaves.hpp"
#include "refine/training_memory.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <utility>

using criteria::Criterion;

namespace rebranch
{

std::uint64_t firstLargest(const std::vector<double>& values)
{
    std::uint64_t best = 0;
    for (std::uint64_t j = 1; j < values.size(); ++j)
        if (values.at(j) > values.at(best))
            best = j;
    return best;
}

PartitionGroups PartitionGroups::singletons(std::uint64_t numPartitions)
{
    PartitionGroups groups;
    for (std::uint64_t j = 0; j < numPartitions; ++j)
    {
        groups.groupOf.push_back(j);
        groups.sizes.push_back(1);
        groups.firstPartition.push_back(j);
    }
    return groups;
}

PartitionGroups PartitionGroups::byKey(const std::vector<std::uint64_t>& keys)
{
    PartitionGroups groups;
    std::map<std::uint64_t, std::uint64_t> groupOfKey;
    for (std::uint64_t j = 0; j < keys.size(); ++j)
    {
        const auto [entry, isNew] = groupOfKey.emplace(keys.at(j), groups.sizes.size());
        if (isNew)
        {
            groups.sizes.push_back(0);
            groups.firstPartition.push_back(j);
        }
        groups.groupOf.push_back(entry->second);
        ++groups.sizes.at(entry->second);
    }
    return groups;
}

std::vector<double> PartitionGroups::expand(const std::vector<double>& groupValues) const
{
    std::vector<double> values(groupOf.size());
    for (std::uint64_t j = 0; j < groupOf.size(); ++j)
        values[j] = groupValues.at(groupOf[j]);
    return values;
}

std::uint64_t PartitionGroups::firstLargestPartition(const std::vector<double>& groupValues) const
{
    if (groupValues.empty())
        return 0;
    const std::uint64_t top = firstLargest(groupValues);
    // Another group of the same value may hold a lower partition.
    std::uint64_t first = firstPartition.at(top);
    for (std::uint64_t g = 0; g < groupValues.size(); ++g)
        if (groupValues[g] == groupValues[top])
            first = std::min(first, firstPartition.at(g));
    return first;
}

double CareSet::reward(std::uint64_t i, std::uint64_t j) const
{
    if (!rewards.empty())
        return rewards.at(i * numPartitions + j);
    const std::uint64_t first = columnStarts.at(i);
    const std::uint64_t last = columnStarts.at(i + 1);
    if (first > last || last > trainLabels.n_elem)
        throw std::out_of_range("CareSet: a care sample's columns lie outside the columns");
    return std::binary_search(trainLabels.begin() + first, trainLabels.begin() + last,
                              groups.groupOf.at(j))
               ? 1.0
               : 0.0;
}

arma::Mat<float> trainingRow(const CareSet& care, const arma::Mat<float>& X, std::uint64_t feature)
{
    arma::Mat<float> row(1, care.trainLabels.n_elem);
    for (size_t i = 0; i < care.samples.size(); ++i)
    {
        const float value = X(feature, care.samples.at(i));
        for (size_t column = care.columnStarts.at(i); column < care.columnStarts.at(i + 1);
             ++column)
            row(0, column) = value;
    }
    return row;
}

namespace
{

/// The spread of one sample's rewards.
struct RewardRange
{
    double hi;
    double lo;
    double tol;
};

RewardRange rangeOf(const std::vector<double>& rewards)
{
    RewardRange range{rewards.at(0), rewards.at(0), 0.0};
    for (const double r : rewards)
    {
        if (r > range.hi)
            range.hi = r;
        if (r < range.lo)
            range.lo = r;
    }
    range.tol = (std::fabs(range.hi) + 1.0) * kCareTolerance;
    return range;
}

/// The groups of partitions each care sample is taught, one list after the other.
struct Targets
{
    std::vector<std::uint64_t> groups;
    std::vector<std::uint64_t> counts; ///< per care sample, the length of its list
};

/// Fills the training columns from the care samples and their targets, and picks the partition
/// that is a target for the largest total weight.
void addTrainingColumns(CareSet& care, const arma::Row<float>& weights,
                        const Targets& targets)
{
    const size_t numColumns = targets.groups.size();
    requireAvailable(careColumnBytes(numColumns));
    care.trainLabels.set_size(numColumns);
    care.trainWeights.set_size(numColumns);

    // Every partition of a group adds the same weights in the same order as the group does.
    std::vector<double> groupWeight(care.groups.numGroups(), 0.0);
    size_t column = 0;
    for (size_t i = 0; i < care.samples.size(); ++i)
    {
        const float w = weights(care.samples.at(i));
        for (const size_t last = column + targets.counts.at(i); column < last; ++column)
        {
            const std::uint64_t g = targets.groups.at(column);
            care.trainLabels(column) = g;
            care.trainWeights(column) = w;
            groupWeight.at(g) += static_cast<double>(w);
        }
    }
    care.bestConstantPartition = care.groups.firstLargestPartition(groupWeight);
    care.columnStarts.assign(1, 0);
    for (const std::uint64_t count : targets.counts)
        care.columnStarts.push_back(care.columnStarts.back() + count);
}

/// Below this many samples a thread gets, a node's samples are walked on the calling thread
/// alone: walking one costs a fraction of a microsecond, handing a block to a thread some
/// microseconds.
constexpr std::uint64_t kMinSamplesPerBlock = 256;

/// The care samples of one block of a node's samples, in sample order, with their targets.
struct CarePart
{
    std::vector<std::uint64_t> samples;
    std::vector<double> rewards; ///< laid out as CareSet::rewards
    std::vector<double> weights;
    Targets targets;
};

/// Walks samples [first, last) of a node and keeps those that care. Every partition of a group
/// earns alike, so a sample is walked into the first child of each group only. rewardsOf(sample,
/// leaves, rewards) writes the reward of each group from the leaf the sample reaches in its first
/// child into `rewards`; addTargets(rewards, range, groups) appends the groups a sample should be
/// taught and returns how many. keepRewards false leaves the rewards out of the part: binary
/// rewards are their targets.
template <typename RewardsOf, typename AddTargets>
CarePart collectCare(const RebranchAdapter& adapter, const std::vector<std::uint64_t>& samples,
                     std::uint64_t first, std::uint64_t last,
                     const std::vector<std::uint64_t>& children, const PartitionGroups& groups,
                     const SampleLeaves* known, RewardsOf& rewardsOf, AddTargets& addTargets,
                     bool keepRewards)
{
    const arma::Row<float>& weights = *adapter.sampleWeights();
    CarePart part;
    std::vector<std::uint64_t> leaves(groups.numGroups());
    std::vector<double> rewards(groups.numGroups());
    for (std::uint64_t i = first; i < last; ++i)
    {
        const std::uint64_t sample = samples.at(i);
        // The child the sample reaches now already names its leaf; only the others are walked.
        const std::uint64_t holding =
            known != nullptr ? known->childHolding(children, sample) : SampleLeaves::kNoNode;
        for (size_t g = 0; g < leaves.size(); ++g)
        {
            const std::uint64_t child = children.at(groups.firstPartition.at(g));
            leaves[g] = child == holding ? known->leafOf(sample) : walkToLeaf(adapter, child, sample);
        }
        rewardsOf(sample, leaves, rewards);
        const RewardRange range = rangeOf(rewards);
        if (range.tol >= range.hi - range.lo)
            continue;
        part.targets.counts.push_back(addTargets(rewards, range, part.targets.groups));
        part.samples.push_back(sample);
        if (keepRewards)
            part.rewards.insert(part.rewards.end(), rewards.begin(), rewards.end());
        part.weights.push_back(static_cast<double>(weights(sample)));
    }
    return part;
}

/// Appends the vector `from` to `to`; an empty `to` takes `from` whole, so a node walked in one
/// block copies nothing.
template <typename T>
void append(std::vector<T>& to, std::vector<T>& from)
{
    if (to.empty())
        to = std::move(from);
    else
        to.insert(to.end(), from.begin(), from.end());
}

/// Shared builder; groups, rewardsOf, addTargets and keepRewards as for collectCare. A large
/// node's samples are split into consecutive blocks walked on the adapter's worker team; joining
/// the blocks in order, and raising the first block's error, gives what one walk over all samples
/// gives.
template <typename RewardsOf, typename AddTargets>
CareSet buildCareSet(const RebranchAdapter& adapter, const std::vector<std::uint64_t>& samples,
                     const std::vector<std::uint64_t>& children, PartitionGroups groups,
                     const SampleLeaves* known, RewardsOf rewardsOf, AddTargets addTargets,
                     bool keepRewards)
{
    const std::uint64_t n = samples.size();
    const std::uint64_t numBlocks = std::min(adapter.threadCount(), n / kMinSamplesPerBlock);
    std::vector<CarePart> parts(std::max<std::uint64_t>(numBlocks, 1));
    if (numBlocks <= 1)
        parts.front() = collectCare(adapter, samples, 0, n, children, groups, known, rewardsOf,
                                    addTargets, keepRewards);
    else
        adapter.workerTeam().forEach(numBlocks, [&](std::uint64_t b) {
            parts.at(b) = collectCare(adapter, samples, b * n / numBlocks, (b + 1) * n / numBlocks,
                                      children, groups, known, rewardsOf, addTargets,
                                      keepRewards);
        });
    CareSet care;
    care.numPartitions = children.size();
    care.groups = std::move(groups);
    Targets targets;
    for (CarePart& part : parts)
    {
        append(care.samples, part.samples);
        append(care.rewards, part.rewards);
        append(care.weights, part.weights);
        append(targets.groups, part.targets.groups);
        append(targets.counts, part.targets.counts);
    }
    addTrainingColumns(care, *adapter.sampleWeights(), targets);
    return care;
}

/// Appends the groups whose reward satisfies keep(reward), in increasing order, and returns how
/// many.
template <typename Keep>
std::uint64_t addGroupsWhere(const std::vector<double>& rewards, Keep keep,
                             std::vector<std::uint64_t>& groups)
{
    std::uint64_t count = 0;
    for (std::uint64_t g = 0; g < rewards.size(); ++g)
        if (keep(rewards.at(g)))
        {
            groups.push_back(g);
            ++count;
        }
    return count;
}

} // namespace

CareSet buildClassificationCareSet(const RebranchAdapter& adapter,
                                   const std::vector<std::vector<double>>& nodeClassWeights,
                                   const arma::Row<arma::uword>& labels,
                                   const std::vector<std::uint64_t>& samples,
                                   const std::vector<std::uint64_t>& children,
                                   const SampleLeaves* known)
{
    const auto rewardsOf = [&](std::uint64_t sample, const std::vector<std::uint64_t>& leaves,
                               std::vector<double>& rewards) {
        const arma::uword label = labels(sample);
        // Every child that predicts the label earns a whole unit, so a routing's score counts
        // the samples it classifies correctly, which is what the tree is judged by.
        for (size_t g = 0; g < leaves.size(); ++g)
            rewards.at(g) = firstLargest(nodeClassWeights.at(leaves.at(g))) == label ? 1.0 : 0.0;
    };
    const auto addTargets = [](const std::vector<double>& rewards, const RewardRange& range,
                               std::vector<std::uint64_t>& groups) {
        return addGroupsWhere(
            rewards, [&](double r) { return range.hi - r <= range.tol; }, groups);
    };
    // A leaf child earns by its class alone; a child with a subtree may earn differently for
    // every sample, so it has a group of its own.
    const std::uint64_t numClasses = nodeClassWeights.empty() ? 0 : nodeClassWeights.front().size();
    std::vector<std::uint64_t> keys;
    for (std::uint64_t j = 0; j < children.size(); ++j)
    {
        const std::uint64_t child = children.at(j);
        keys.push_back(adapter.nodes().at(child).isLeaf
                           ? firstLargest(nodeClassWeights.at(child))
                           : numClasses + j);
    }
    return buildCareSet(adapter, samples, children, PartitionGroups::byKey(keys), known,
                        rewardsOf, addTargets, false);
}

CareSet buildRegressionCareSet(const RebranchAdapter& adapter,
                               const std::vector<double>& nodeValues,
                               const arma::Row<float>& targets,
                               Criterion criterion,
                               const std::vector<std::uint64_t>& samples,
                               const std::vector<std::uint64_t>& children,
                               const SampleLeaves* known)
{
    const bool squaredError = criteria::predictsMean(criterion);
    const auto rewardsOf = [&](std::uint64_t sample, const std::vector<std::uint64_t>& leaves,
                               std::vector<double>& rewards) {
        const double y = static_cast<double>(targets(sample));
        for (size_t j = 0; j < leaves.size(); ++j)
        {
            const double d = nodeValues.at(leaves.at(j)) - y;
            rewards.at(j) = squaredError ? -(d * d) : -std::fabs(d);
        }
    };
    // With more than two children every child clearly better than the worst one is a target.
    const auto addTargets = [](const std::vector<double>& rewards, const RewardRange& range,
                               std::vector<std::uint64_t>& groups) {
        return addGroupsWhere(
            rewards, [&](double r) { return r - range.lo > range.tol; }, groups);
    };
    return buildCareSet(adapter, samples, children, PartitionGroups::singletons(children.size()),
                        known, rewardsOf, addTargets, true);
}

} // namespace rebranch
