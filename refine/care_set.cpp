// The two care-set rules over one shared builder; see care_set.hpp.
#include "refine/care_set.hpp"

#include "refine/children_by_value.hpp"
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
    if (rewardOf)
        return rewardOf(samples.at(i), j);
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

/// The groups of partitions each care sample is taught (or, where a rule names them, the
/// partitions it is not taught), one list after the other.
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
    std::vector<double> bestRewards;
    Targets targets;
};

/// Walks samples [first, last) of a node and keeps those that care. judge(sample, holding, part)
/// is handed each sample with the child holding the leaf it reaches now (kNoNode when that is not
/// known); for a sample that cares it appends the sample's list, its largest reward and, where
/// they are kept, its rewards to `part`, and returns true. The judge is a copy of its own, so
/// its buffers are too.
template <typename Judge>
CarePart collectCare(const RebranchAdapter& adapter, const std::vector<std::uint64_t>& samples,
                     std::uint64_t first, std::uint64_t last,
                     const std::vector<std::uint64_t>& children, const SampleLeaves* known,
                     Judge judge)
{
    const arma::Row<float>& weights = *adapter.sampleWeights();
    CarePart part;
    for (std::uint64_t i = first; i < last; ++i)
    {
        const std::uint64_t sample = samples.at(i);
        const std::uint64_t holding =
            known != nullptr ? known->childHolding(children, sample) : SampleLeaves::kNoNode;
        if (!judge(sample, holding, part))
            continue;
        part.samples.push_back(sample);
        part.weights.push_back(static_cast<double>(weights(sample)));
    }
    return part;
}

/// The leaf `sample` reaches in `child`: the known one where the child holds it, else walked.
std::uint64_t leafIn(const RebranchAdapter& adapter, const SampleLeaves* known,
                     std::uint64_t child, std::uint64_t holding, std::uint64_t sample)
{
    return child == holding ? known->leafOf(sample) : walkToLeaf(adapter, child, sample);
}

/// The judge that reads every group's reward. Every partition of a group earns alike, so a
/// sample is walked into the first child of each group only. rewardsOf(sample, leaves, rewards)
/// writes the reward of each group from the leaf the sample reaches in its first child into
/// `rewards`; addTargets(rewards, range, list) appends the sample's list and returns its length.
/// keepRewards false leaves the rewards out of the part: binary rewards are their targets.
template <typename RewardsOf, typename AddTargets>
auto everyGroupJudge(const RebranchAdapter& adapter, const std::vector<std::uint64_t>& children,
                     const PartitionGroups& groups, const SampleLeaves* known,
                     RewardsOf rewardsOf, AddTargets addTargets, bool keepRewards)
{
    return [&adapter, &children, &groups, known, rewardsOf, addTargets, keepRewards,
            leaves = std::vector<std::uint64_t>(groups.numGroups()),
            rewards = std::vector<double>(groups.numGroups())](
               std::uint64_t sample, std::uint64_t holding, CarePart& part) mutable {
        for (size_t g = 0; g < leaves.size(); ++g)
            leaves[g] = leafIn(adapter, known, children.at(groups.firstPartition.at(g)), holding,
                               sample);
        rewardsOf(sample, leaves, rewards);
        const RewardRange range = rangeOf(rewards);
        if (range.tol >= range.hi - range.lo)
            return false;
        part.targets.counts.push_back(addTargets(rewards, range, part.targets.groups));
        part.bestRewards.push_back(range.hi);
        if (keepRewards)
            part.rewards.insert(part.rewards.end(), rewards.begin(), rewards.end());
        return true;
    };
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

/// Shared walk, judge as for collectCare. A large node's samples are split into consecutive
/// blocks walked on the adapter's worker team; joining the blocks in order, and raising the first
/// block's error, gives what one walk over all samples gives. The care set comes back without
/// groups and training columns, with each care sample's list in `lists`.
template <typename Judge>
CareSet collectCareSet(const RebranchAdapter& adapter, const std::vector<std::uint64_t>& samples,
                       const std::vector<std::uint64_t>& children, const SampleLeaves* known,
                       const Judge& judge, Targets& lists)
{
    const std::uint64_t n = samples.size();
    const std::uint64_t numBlocks = std::min(adapter.threadCount(), n / kMinSamplesPerBlock);
    std::vector<CarePart> parts(std::max<std::uint64_t>(numBlocks, 1));
    if (numBlocks <= 1)
        parts.front() = collectCare(adapter, samples, 0, n, children, known, judge);
    else
        adapter.workerTeam().forEach(numBlocks, [&](std::uint64_t b) {
            parts.at(b) = collectCare(adapter, samples, b * n / numBlocks,
                                      (b + 1) * n / numBlocks, children, known, judge);
        });
    CareSet care;
    care.numPartitions = children.size();
    for (CarePart& part : parts)
    {
        append(care.samples, part.samples);
        append(care.rewards, part.rewards);
        append(care.weights, part.weights);
        append(care.bestRewards, part.bestRewards);
        append(lists.groups, part.targets.groups);
        append(lists.counts, part.targets.counts);
    }
    return care;
}

/// Groups the partitions that are left out of the same care samples' targets, given each care
/// sample's left-out partitions (increasing, one list after the other), numbered in the order of
/// their first partition. Such partitions are targets of the same samples, so their expanded
/// columns are alike.
PartitionGroups groupsLeftOutAlike(const Targets& leftOut, std::uint64_t numPartitions)
{
    // The care samples leaving each partition out, partition by partition, in increasing order.
    std::vector<std::uint64_t> starts(numPartitions + 1, 0);
    for (const std::uint64_t j : leftOut.groups)
        ++starts.at(j + 1);
    for (std::uint64_t j = 0; j < numPartitions; ++j)
        starts[j + 1] += starts[j];
    std::vector<std::uint64_t> samplesOf(leftOut.groups.size());
    std::vector<std::uint64_t> filled(starts.begin(), starts.end() - 1);
    size_t position = 0;
    for (std::uint64_t i = 0; i < leftOut.counts.size(); ++i)
        for (const size_t last = position + leftOut.counts[i]; position < last; ++position)
            samplesOf.at(filled.at(leftOut.groups[position])++) = i;

    // A partition's key is the first partition left out of the same samples.
    std::map<std::vector<std::uint64_t>, std::uint64_t> firstWithSamples;
    std::vector<std::uint64_t> keys;
    for (std::uint64_t j = 0; j < numPartitions; ++j)
    {
        std::vector<std::uint64_t> leftOutOf(samplesOf.begin() + starts[j],
                                             samplesOf.begin() + starts[j + 1]);
        keys.push_back(firstWithSamples.emplace(std::move(leftOutOf), j).first->second);
    }
    return PartitionGroups::byKey(keys);
}

/// Each care sample's target groups: every group but those of its left-out partitions.
Targets targetsBesides(const Targets& leftOut, const PartitionGroups& groups)
{
    // Care sample i's left-out groups, increasing and distinct.
    std::vector<std::uint64_t> starts(1, 0);
    for (const std::uint64_t count : leftOut.counts)
        starts.push_back(starts.back() + count);
    const auto leftOutGroupsOf = [&](size_t i, std::vector<std::uint64_t>& into) {
        into.clear();
        for (size_t position = starts.at(i); position < starts.at(i + 1); ++position)
            into.push_back(groups.groupOf.at(leftOut.groups.at(position)));
        std::sort(into.begin(), into.end());
        into.erase(std::unique(into.begin(), into.end()), into.end());
    };
    // The columns are counted first: a node whose partitions form many groups may not fit, and
    // is refused before the first one is written.
    Targets targets;
    std::vector<std::uint64_t> leftOutGroups;
    std::uint64_t numColumns = 0;
    for (size_t i = 0; i < leftOut.counts.size(); ++i)
    {
        leftOutGroupsOf(i, leftOutGroups);
        targets.counts.push_back(groups.numGroups() - leftOutGroups.size());
        numColumns += targets.counts.back();
    }
    requireAvailable(careColumnBytes(numColumns) + sizeof(std::uint64_t) * numColumns);
    targets.groups.reserve(numColumns);
    for (size_t i = 0; i < leftOut.counts.size(); ++i)
    {
        leftOutGroupsOf(i, leftOutGroups);
        for (std::uint64_t g = 0; g < groups.numGroups(); ++g)
            if (!std::binary_search(leftOutGroups.begin(), leftOutGroups.end(), g))
                targets.groups.push_back(g);
    }
    return targets;
}

/// The judge of a wide regression node's samples: the leaf children's rewards are read off their
/// order by value (the few nearest the target and at the ends), and only the children with a
/// subtree are walked. A sample whose target or inner rewards are not finite is judged by
/// `everyChild`, which reads every child's reward as the comparisons with NaN have it.
template <typename EveryChild>
auto byValueJudge(const RebranchAdapter& adapter, const ChildrenByValue& byValue,
                  const std::vector<std::uint64_t>& children, const SampleLeaves* known,
                  const std::vector<double>& nodeValues, const arma::Row<float>& targets,
                  bool squaredError, EveryChild everyChild)
{
    return [&adapter, &byValue, &children, known, &nodeValues, &targets, squaredError, everyChild,
            innerRewards = std::vector<double>(), list = std::vector<std::uint64_t>()](
               std::uint64_t sample, std::uint64_t holding, CarePart& part) mutable {
        const double target = static_cast<double>(targets(sample));
        const std::vector<std::uint64_t>& inner = byValue.innerPartitions();
        bool finite = std::isfinite(target);
        innerRewards.clear();
        for (const std::uint64_t j : inner)
        {
            const std::uint64_t leaf = leafIn(adapter, known, children.at(j), holding, sample);
            innerRewards.push_back(errorReward(squaredError, nodeValues.at(leaf), target));
            finite = finite && std::isfinite(innerRewards.back());
        }
        if (!finite)
            return everyChild(sample, holding, part);
        RewardRange range{0.0, 0.0, 0.0};
        bool any = byValue.rewardRange(target, range.hi, range.lo);
        for (const double r : innerRewards)
        {
            range.hi = any ? std::max(range.hi, r) : r;
            range.lo = any ? std::min(range.lo, r) : r;
            any = true;
        }
        range.tol = (std::fabs(range.hi) + 1.0) * kCareTolerance;
        if (range.tol >= range.hi - range.lo)
            return false;
        list.clear();
        byValue.appendWorst(target, range.lo, range.tol, list);
        for (size_t k = 0; k < inner.size(); ++k)
            if (!(innerRewards[k] - range.lo > range.tol))
                list.push_back(inner[k]);
        std::sort(list.begin(), list.end());
        part.targets.groups.insert(part.targets.groups.end(), list.begin(), list.end());
        part.targets.counts.push_back(list.size());
        part.bestRewards.push_back(range.hi);
        return true;
    };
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
    PartitionGroups groups = PartitionGroups::byKey(keys);
    Targets targets;
    CareSet care = collectCareSet(
        adapter, samples, children, known,
        everyGroupJudge(adapter, children, groups, known, rewardsOf, addTargets, false), targets);
    care.groups = std::move(groups);
    addTrainingColumns(care, *adapter.sampleWeights(), targets);
    return care;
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
    const auto rewardOfLeaf = [squaredError, &nodeValues, &targets](std::uint64_t sample,
                                                                    std::uint64_t leaf) {
        return errorReward(squaredError, nodeValues.at(leaf), static_cast<double>(targets(sample)));
    };
    const auto rewardsOf = [&](std::uint64_t sample, const std::vector<std::uint64_t>& leaves,
                               std::vector<double>& rewards) {
        for (size_t j = 0; j < leaves.size(); ++j)
            rewards.at(j) = rewardOfLeaf(sample, leaves.at(j));
    };
    // With more than two children every child clearly better than the worst one is a target;
    // a sample's list holds the others, mostly the one or two of extreme value.
    const auto addLeftOut = [](const std::vector<double>& rewards, const RewardRange& range,
                               std::vector<std::uint64_t>& partitions) {
        return addGroupsWhere(
            rewards, [&](double r) { return !(r - range.lo > range.tol); }, partitions);
    };
    const bool storeRewards = children.size() <= kStoredRewardPartitions;
    const PartitionGroups singletons = PartitionGroups::singletons(children.size());
    const auto everyChild = everyGroupJudge(adapter, children, singletons, known, rewardsOf,
                                            addLeftOut, storeRewards);
    Targets leftOut;
    CareSet care;
    if (storeRewards)
        care = collectCareSet(adapter, samples, children, known, everyChild, leftOut);
    else
    {
        std::vector<bool> isLeaf;
        for (const std::uint64_t child : children)
            isLeaf.push_back(adapter.nodes().at(child).isLeaf);
        const ChildrenByValue byValue(squaredError, nodeValues, children, isLeaf);
        care = byValue.finite() ? collectCareSet(adapter, samples, children, known,
                                                 byValueJudge(adapter, byValue, children, known,
                                                              nodeValues, targets, squaredError,
                                                              everyChild),
                                                 leftOut)
                                : collectCareSet(adapter, samples, children, known, everyChild,
                                                 leftOut);
        care.rewardOf = [&adapter, rewardOfLeaf, children](std::uint64_t sample,
                                                           std::uint64_t partition) {
            return rewardOfLeaf(sample, walkToLeaf(adapter, children.at(partition), sample));
        };
    }
    care.groups = groupsLeftOutAlike(leftOut, children.size());
    addTrainingColumns(care, *adapter.sampleWeights(), targetsBesides(leftOut, care.groups));
    return care;
}

} // namespace rebranch
