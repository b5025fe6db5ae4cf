// Greedy growth of orvex trees and the two kinds' targets; see tree_growth.hpp.
#include "core/tree/tree_growth.hpp"

#include "core/common/interruption.hpp"
#include "core/common/thread_team.hpp"
#include "core/discretize/routing_discretizer_factory.hpp"
#include "core/discretize/tree_grower.hpp"
#include "core/discretize/univariate_discretizer.hpp"
#include "core/split/impurity.hpp"
#include "core/split/radix_order.hpp"
#include "core/split/sample_statistics.hpp"
#include "core/split/weighted_median.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>

using common::ThreadTeam;
using discretize::ClassificationDiscretizer;
using discretize::DiscretizerInputKind;
using discretize::InnerDiscretizerBase;
using discretize::RegressionDiscretizer;
using discretize::UnivariateDiscretizer;
using discretize::kGrowthEpsilon;
using discretize::makeClassificationDiscretizer;
using discretize::makeRegressionDiscretizer;
using split::WeightedMedian;
using split::classImpurity;
using split::classTotals;
using split::squaredErrorImpurity;
using split::squaredErrorSums;
using split::totalWeight;
using split::weightedMedian;

namespace orvex
{
namespace
{

/// The entries of a per-sample row at the given samples, in order.
template <typename Row>
Row gather(const Row& perSample, const SampleList& samples)
{
    Row out(samples.size());
    for (size_t k = 0; k < samples.size(); ++k)
        out(k) = perSample(samples[k]);
    return out;
}

/// Feature f of the samples, in order, as a one-row matrix: a node's discretizers are trained one
/// feature at a time, so copying all features of the node would hold F times this for nothing.
arma::Mat<float> featureRow(const arma::Mat<float>& X, std::uint64_t f, const SampleList& samples)
{
    arma::Mat<float> row(1, samples.size());
    for (size_t k = 0; k < samples.size(); ++k)
        row(0, k) = X(f, samples[k]);
    return row;
}

/// Whether the samples are every column of X in order, as the root's are unless a weight is 0.
bool isEverySample(const SampleList& samples, arma::uword numSamples)
{
    if (samples.size() != numSamples)
        return false;
    for (size_t k = 0; k < samples.size(); ++k)
        if (samples[k] != k)
            return false;
    return true;
}

/// The routing trainer of a node whose discretizers train on targets of type Targets.
/// train(values, features, targets, weights, feature) trains one on `feature`: its values as a
/// one-row copy read at row 0, and the node's targets and weights, gathered once for all
/// features. A node of every sample is read where it lies instead: it is the largest node of a
/// fit, and the copies would add 16 to 20 bytes a sample to the fit's peak.
template <typename Targets, typename Train>
class GatheringTrainer : public NodeRoutingTrainer
{
  public:
    GatheringTrainer(const arma::Mat<float>& X, const Targets& perSampleTargets,
                     const arma::Row<float>& perSampleWeights, const SampleList& samples,
                     Train train)
        : X(X), samples(samples), everySample(isEverySample(samples, X.n_cols)),
          targets(everySample ? Targets() : gather(perSampleTargets, samples)),
          weights(everySample ? arma::Row<float>() : gather(perSampleWeights, samples)),
          allTargets(perSampleTargets), allWeights(perSampleWeights), trainOn(std::move(train))
    {
    }

    std::unique_ptr<InnerDiscretizerBase<double>> train(std::uint64_t f) const override
    {
        if (everySample)
            return trainOn(X, arma::Col<arma::uword>{f}, allTargets, allWeights, f);
        return trainOn(featureRow(X, f, samples), arma::Col<arma::uword>{0}, targets, weights, f);
    }

  private:
    const arma::Mat<float>& X;
    const SampleList& samples;
    const bool everySample;
    const Targets targets;          ///< the node's, unless everySample
    const arma::Row<float> weights; ///< the node's, unless everySample
    const Targets& allTargets;
    const arma::Row<float>& allWeights;
    const Train trainOn;
};

template <typename Targets, typename Train>
std::unique_ptr<NodeRoutingTrainer> gatheringTrainer(const arma::Mat<float>& X,
                                                     const Targets& targets,
                                                     const arma::Row<float>& weights,
                                                     const SampleList& samples, Train train)
{
    return std::make_unique<GatheringTrainer<Targets, Train>>(X, targets, weights, samples,
                                                              std::move(train));
}

/// A discretizer trained on a one-row copy of a feature reads row 0; as a routing it must read
/// that feature of the tree's input. Label is the type of the family's bin predictions.
template <typename Label>
void readFeature(InnerDiscretizerBase<double>& discretizer, std::uint64_t feature)
{
    dynamic_cast<UnivariateDiscretizer<double, Label>&>(discretizer).featureIndex = feature;
}

/// A routing found for one node: its discretizer, bin map and the samples of each child.
struct Routing
{
    std::uint64_t feature = 0;
    std::shared_ptr<InnerDiscretizerBase<double>> discretizer;
    std::vector<std::uint64_t> binToPartition;
    std::vector<SampleList> childSamples;
    double decrease = 0.0; ///< weighted impurity of the node minus that of its children
};

/// Whether a trained discretizer sends the node's samples to at least two children.
bool splitsNode(const InnerDiscretizerBase<double>& d)
{
    return d.trained == 1 && d.numLeaves >= 2;
}

/// One child per regular bin; the missing bin goes to the child of most training weight, the
/// first on ties, since that is where an unseen sample is most likely to belong.
std::uint64_t missingBinChild(const InnerDiscretizerBase<double>& d)
{
    const auto first = d.leafNodeWeights.begin();
    return static_cast<std::uint64_t>(std::max_element(first, first + d.numLeaves) - first);
}

/// Turns the training positions of a child's regular bin into the child's samples, in place; the
/// child that takes the missing bin also gets that bin's samples, and is sorted unless
/// `sampleOrder` is false (the child's impurity does not depend on the order).
void toChildSamples(SampleList& positions, const InnerDiscretizerBase<double>& d,
                    std::uint64_t child, std::uint64_t missingChild, const SampleList& samples,
                    bool sampleOrder = true)
{
    if (child == missingChild)
    {
        const std::vector<size_t>& missing = d.inSampleDiscretizations.at(d.numLeaves);
        positions.insert(positions.end(), missing.begin(), missing.end());
    }
    for (std::uint64_t& position : positions)
        position = samples.at(position);
    if (child == missingChild && sampleOrder)
        sample_order::sortIndices(positions);
}

/// Weighted impurity of the node minus that of the children the discretizer makes. The children
/// are gathered one at a time into one buffer: all of them at once would double the memory the
/// discretizer's sample lists hold. They are sorted only where the order changes the impurity.
double impurityDecrease(const GrowthTarget& target, const InnerDiscretizerBase<double>& d,
                        const SampleList& samples, double nodeImpurity)
{
    const std::uint64_t missingChild = missingBinChild(d);
    const bool sampleOrder = !target.impurityIgnoresOrder();
    SampleList child;
    double decrease = nodeImpurity;
    for (std::uint64_t bin = 0; bin < d.numLeaves; ++bin)
    {
        child.assign(d.inSampleDiscretizations.at(bin).begin(),
                     d.inSampleDiscretizations.at(bin).end());
        toChildSamples(child, d, bin, missingChild, samples, sampleOrder);
        decrease -= target.weightedImpurity(child);
    }
    return decrease;
}

/// The routing of a discretizer that splits the node; its bins' sample lists become the children's
/// lists without a copy.
Routing routingFrom(std::unique_ptr<InnerDiscretizerBase<double>> discretizer,
                    std::uint64_t feature, const SampleList& samples)
{
    InnerDiscretizerBase<double>& d = *discretizer;
    const std::uint64_t missingChild = missingBinChild(d);
    Routing routing;
    routing.feature = feature;
    routing.binToPartition.reserve(d.numLeaves + 1);
    routing.childSamples.reserve(d.numLeaves);
    for (std::uint64_t bin = 0; bin < d.numLeaves; ++bin)
    {
        routing.binToPartition.push_back(bin);
        routing.childSamples.push_back(std::move(d.inSampleDiscretizations.at(bin)));
        toChildSamples(routing.childSamples.back(), d, bin, missingChild, samples);
    }
    routing.binToPartition.push_back(missingChild);
    d.releaseSampleLists();
    routing.discretizer = std::move(discretizer);
    return routing;
}

/// The impurity decrease of feature f's routing of the node; nothing when it does not split it.
std::optional<double> featureDecrease(const GrowthTarget& target,
                                      const NodeRoutingTrainer& trainer, std::uint64_t f,
                                      const SampleList& samples, double nodeImpurity)
{
    const std::unique_ptr<InnerDiscretizerBase<double>> d = trainer.train(f);
    if (!splitsNode(*d))
        return std::nullopt;
    return impurityDecrease(target, *d, samples, nodeImpurity);
}

/// The routing of largest impurity decrease over all features; the lowest feature on ties.
/// The features are scored on the team's threads, each into its own slot, and compared in
/// feature order afterwards, so the winner does not depend on the number of threads.
/// A trained discretizer holds memory in proportion to the node's samples, so the search keeps
/// only the decreases, and trains the winner once more to install it: training is
/// deterministic, so that routing is the one the search scored.
std::optional<Routing> bestRouting(const GrowthTarget& target, const arma::Mat<float>& X,
                                   const SampleList& samples, double nodeImpurity,
                                   const DiscretizerParams& params, ThreadTeam& team)
{
    const std::unique_ptr<NodeRoutingTrainer> trainer = target.routingTrainer(X, samples, params);
    std::vector<std::optional<double>> decreases(X.n_rows);
    team.forEach(X.n_rows, [&](std::uint64_t f) {
        decreases.at(f) = featureDecrease(target, *trainer, f, samples, nodeImpurity);
    });
    std::optional<std::uint64_t> bestFeature;
    double bestDecrease = 0.0;
    for (std::uint64_t f = 0; f < X.n_rows; ++f)
    {
        const std::optional<double>& decrease = decreases.at(f);
        if (decrease && (!bestFeature || *decrease > bestDecrease))
        {
            bestFeature = f;
            bestDecrease = *decrease;
        }
    }
    if (!bestFeature)
        return std::nullopt;
    Routing best = routingFrom(trainer->train(*bestFeature), *bestFeature, samples);
    best.decrease = bestDecrease;
    return best;
}

/// Appends a node without routing and records its statistics.
std::uint64_t addNode(OrvexTreeModel& model, GrowthTarget& target, const SampleList& samples)
{
    model.nodes.emplace_back();
    model.children.emplace_back();
    target.recordNode(samples);
    return model.nodes.size() - 1;
}

/// A node waiting to be split.
struct PendingNode
{
    std::uint64_t id;
    SampleList samples;
    std::uint64_t depth;
    double weightedImpurity; ///< of its samples, under the tree's criterion
};

bool maySplit(const PendingNode& node, double weight, const OrvexTreeSettings& settings)
{
    if (settings.maxDepth != 0 && node.depth >= settings.maxDepth)
        return false;
    if (node.samples.size() < settings.minSamplesSplit || weight <= 0)
        return false;
    return node.weightedImpurity / weight > kGrowthEpsilon;
}

/// Computes the node's weighted impurity and tells whether it may be split. Whether it may is
/// known when it is made, so a node that may not (with unlimited bins, most children of a large
/// node) holds its samples no longer.
bool prepareSplittable(PendingNode& node, const GrowthTarget& target,
                       const arma::Row<float>& weights, const OrvexTreeSettings& settings)
{
    node.weightedImpurity = target.weightedImpurity(node.samples);
    return maySplit(node, totalWeight(weights, node.samples), settings);
}

/// The node's best routing when it lowers the impurity enough to be installed.
std::optional<Routing> worthwhileRouting(const GrowthTarget& target, const arma::Mat<float>& X,
                                         const PendingNode& node, const DiscretizerParams& params,
                                         double allWeight, const OrvexTreeSettings& settings,
                                         ThreadTeam& team)
{
    std::optional<Routing> best =
        bestRouting(target, X, node.samples, node.weightedImpurity, params, team);
    if (!best || best->decrease <= 0 || best->decrease < settings.minImpurityDecrease * allWeight)
        return std::nullopt;
    return best;
}

/// Makes the node an inner node of the routing with one new child per partition, in partition
/// order; the children's samples stay in routing.childSamples. Returns the children's ids.
std::vector<std::uint64_t> installRouting(OrvexTreeModel& model, GrowthTarget& target,
                                          std::uint64_t id, Routing& routing)
{
    std::vector<std::uint64_t> childIds;
    for (const SampleList& child : routing.childSamples)
        childIds.push_back(addNode(model, target, child));
    OrvexNode& routed = model.nodes.at(id); // after addNode, which may move the nodes
    routed.isLeaf = false;
    routed.numPartitions = childIds.size();
    routed.routingFeatures = {routing.feature};
    routed.binToPartition = std::move(routing.binToPartition);
    routed.innerDiscretizer = std::move(routing.discretizer);
    model.children.at(id) = childIds;
    return childIds;
}

/// The pending children of a node just split: those that may be split themselves.
template <typename Visit>
void forSplittableChildren(Routing& routing, const std::vector<std::uint64_t>& childIds,
                           std::uint64_t depth, const GrowthTarget& target,
                           const arma::Row<float>& weights, const OrvexTreeSettings& settings,
                           Visit visit)
{
    for (size_t k = 0; k < childIds.size(); ++k)
    {
        PendingNode child{childIds.at(k), std::move(routing.childSamples.at(k)), depth + 1, 0.0};
        if (prepareSplittable(child, target, weights, settings))
            visit(std::move(child));
    }
}

/// Breadth-first growth without a leaf limit: every node is split as soon as its turn comes.
void growBreadthFirst(OrvexTreeModel& model, GrowthTarget& target, const arma::Mat<float>& X,
                      const arma::Row<float>& weights, const OrvexTreeSettings& settings,
                      PendingNode root, double allWeight, ThreadTeam& team)
{
    std::deque<PendingNode> pending;
    pending.push_back(std::move(root));
    while (!pending.empty())
    {
        interruption::interruptionPoint();
        PendingNode node = std::move(pending.front());
        pending.pop_front();
        std::optional<Routing> best =
            worthwhileRouting(target, X, node, model.discretizerParams, allWeight, settings, team);
        if (!best)
            continue;
        SampleList().swap(node.samples); // its children hold them now
        const std::vector<std::uint64_t> childIds = installRouting(model, target, node.id, *best);
        forSplittableChildren(*best, childIds, node.depth, target, weights, settings,
                              [&](PendingNode child) { pending.push_back(std::move(child)); });
    }
}

/// A node that may be split, with the routing it would get.
struct Candidate
{
    PendingNode node;
    Routing routing;
};

/// Heap order of best-first growth: the largest impurity decrease on top, the oldest node on ties.
bool splitsAfter(const Candidate& a, const Candidate& b)
{
    if (a.routing.decrease != b.routing.decrease)
        return a.routing.decrease < b.routing.decrease;
    return a.node.id > b.node.id;
}

/// Leaf-limited growth, best-first: the waiting node whose routing lowers the impurity most is
/// split next, until the tree has settings.maxLeafNodes leaves. A routing with more children than
/// the leaves left is searched again with at most that many and waits with its own decrease: no
/// larger than before, so the node on top still has the largest decrease any split may bring.
class BestFirstGrowth
{
  public:
    BestFirstGrowth(OrvexTreeModel& model, GrowthTarget& target, const arma::Mat<float>& X,
                    const arma::Row<float>& weights, const OrvexTreeSettings& settings,
                    double allWeight, ThreadTeam& team)
        : model(model), target(target), X(X), weights(weights), settings(settings),
          allWeight(allWeight), team(team)
    {
    }

    void grow(PendingNode root)
    {
        std::uint64_t leaves = 1;
        offer(std::move(root), model.discretizerParams);
        while (!waiting.empty() && leaves < settings.maxLeafNodes)
        {
            interruption::interruptionPoint();
            std::pop_heap(waiting.begin(), waiting.end(), splitsAfter);
            Candidate next = std::move(waiting.back());
            waiting.pop_back();
            const std::uint64_t room = settings.maxLeafNodes - leaves; // leaves a split may add
            const std::uint64_t added = next.routing.childSamples.size() - 1;
            if (added > room)
            {
                offer(std::move(next.node), withBranchCap(room + 1));
                continue;
            }
            leaves += added;
            const std::vector<std::uint64_t> childIds =
                installRouting(model, target, next.node.id, next.routing);
            forSplittableChildren(next.routing, childIds, next.node.depth, target, weights,
                                  settings, [&](PendingNode child) {
                                      offer(std::move(child), model.discretizerParams);
                                  });
        }
    }

  private:
    /// The tree's routing limits with at most `branches` children.
    DiscretizerParams withBranchCap(std::uint64_t branches) const
    {
        DiscretizerParams params = model.discretizerParams;
        if (params.maxLeafNodes == 0 || params.maxLeafNodes > branches)
            params.maxLeafNodes = branches;
        return params;
    }

    /// Puts the node on the heap with its best routing under params, if it has one worth it.
    void offer(PendingNode node, const DiscretizerParams& params)
    {
        std::optional<Routing> routing =
            worthwhileRouting(target, X, node, params, allWeight, settings, team);
        if (!routing)
            return;
        waiting.push_back({std::move(node), std::move(*routing)});
        std::push_heap(waiting.begin(), waiting.end(), splitsAfter);
    }

    OrvexTreeModel& model;
    GrowthTarget& target;
    const arma::Mat<float>& X;
    const arma::Row<float>& weights;
    const OrvexTreeSettings& settings;
    const double allWeight;
    ThreadTeam& team;
    std::vector<Candidate> waiting; ///< a heap under splitsAfter
};

/// Whether every weight is a whole number and all of them add up to at most 2^53: then every sum
/// of some of them is a whole number a double holds exactly, in whatever order it is added.
bool sumsAreExact(const arma::Row<float>& weights)
{
    double total = 0.0;
    for (const float w : weights)
    {
        if (!(w >= 0.0f) || std::floor(w) != w)
            return false;
        total += static_cast<double>(w);
    }
    return total <= 9007199254740992.0; // 2^53
}

} // namespace

ClassificationTarget::ClassificationTarget(ClassificationOrvexTreeModel& model,
                                           const arma::Row<arma::uword>& labels,
                                           const arma::Row<float>& weights)
    : model(model), labels(labels), weights(weights), exactSums(sumsAreExact(weights))
{
}

bool ClassificationTarget::impurityIgnoresOrder() const
{
    return exactSums;
}

std::unique_ptr<NodeRoutingTrainer> ClassificationTarget::routingTrainer(
    const arma::Mat<float>& X, const SampleList& samples, const DiscretizerParams& params) const
{
    return gatheringTrainer(
        X, labels, weights, samples,
        [criterion = model.criterion(), numClasses = model.numClasses,
         params](const arma::Mat<float>& values, const arma::Col<arma::uword>& features,
                 const arma::Row<arma::uword>& y, const arma::Row<float>& w,
                 std::uint64_t feature) -> std::unique_ptr<InnerDiscretizerBase<double>> {
            std::unique_ptr<ClassificationDiscretizer> d =
                makeClassificationDiscretizer(criterion, DiscretizerInputKind::Numeric);
            d->trainWithin(values, features, y, numClasses, params, w);
            readFeature<size_t>(*d, feature);
            return d;
        });
}

std::vector<double> ClassificationTarget::classWeights(const SampleList& samples) const
{
    return classTotals(labels, weights, samples, model.numClasses);
}

double ClassificationTarget::weightedImpurity(const SampleList& samples) const
{
    const std::vector<double> totals = classWeights(samples);
    double total = 0.0;
    for (const double v : totals)
        total += v;
    return total * classImpurity(model.criterion(), totals, total);
}

void ClassificationTarget::recordNode(const SampleList& samples)
{
    model.nodeClassWeights.push_back(classWeights(samples));
}

RegressionTarget::RegressionTarget(RegressionOrvexTreeModel& model, const arma::Row<float>& targets,
                                   const arma::Row<float>& weights)
    : model(model), targets(targets), weights(weights)
{
}

bool RegressionTarget::impurityIgnoresOrder() const
{
    return false; // sums of w*y and w*y*y round differently in another order
}

std::unique_ptr<NodeRoutingTrainer> RegressionTarget::routingTrainer(
    const arma::Mat<float>& X, const SampleList& samples, const DiscretizerParams& params) const
{
    return gatheringTrainer(
        X, targets, weights, samples,
        [criterion = model.criterion(),
         params](const arma::Mat<float>& values, const arma::Col<arma::uword>& features,
                 const arma::Row<float>& y, const arma::Row<float>& w,
                 std::uint64_t feature) -> std::unique_ptr<InnerDiscretizerBase<double>> {
            std::unique_ptr<RegressionDiscretizer> d =
                makeRegressionDiscretizer(criterion, DiscretizerInputKind::Numeric);
            d->trainWithin(values, features, y, params, w);
            readFeature<float>(*d, feature);
            return d;
        });
}

std::vector<double> RegressionTarget::moments(const SampleList& samples, double& total) const
{
    total = totalWeight(weights, samples);
    return squaredErrorSums(targets, weights, samples);
}

WeightedMedian RegressionTarget::median(const SampleList& samples) const
{
    std::vector<float> values;
    std::vector<float> sampleWeights;
    for (const std::uint64_t s : samples)
    {
        values.push_back(targets(s));
        sampleWeights.push_back(weights(s));
    }
    return weightedMedian(values, sampleWeights);
}

double RegressionTarget::weightedImpurity(const SampleList& samples) const
{
    if (criteria::predictsMedian(model.criterion()))
    {
        const WeightedMedian m = median(samples);
        return m.totalWeight * m.meanAbsDeviation;
    }
    double total = 0.0;
    const std::vector<double> stats = moments(samples, total);
    return total * squaredErrorImpurity(stats, total);
}

void RegressionTarget::recordNode(const SampleList& samples)
{
    model.nodeSampleCounts.push_back(samples.size());
    if (criteria::predictsMedian(model.criterion()))
    {
        model.nodeStats.emplace_back();
        model.nodeValues.push_back(median(samples).median);
        return;
    }
    double total = 0.0;
    const std::vector<double> stats = moments(samples, total);
    model.nodeStats.push_back(
        {static_cast<float>(stats.at(0)), static_cast<float>(stats.at(1))});
    model.nodeValues.push_back(total > 0 ? stats.at(0) / total : 0.0);
}

void growTree(OrvexTreeModel& model, GrowthTarget& target, const arma::Mat<float>& X,
              const arma::Row<float>& weights, const OrvexTreeSettings& settings,
              std::uint64_t numThreads)
{
    SampleList rootSamples;
    for (std::uint64_t s = 0; s < X.n_cols; ++s)
        if (weights(s) > 0)
            rootSamples.push_back(s);
    const double allWeight = totalWeight(weights, rootSamples);

    model.root = addNode(model, target, rootSamples);
    PendingNode root{model.root, std::move(rootSamples), 0, 0.0};
    if (!prepareSplittable(root, target, weights, settings))
        return;
    ThreadTeam team(std::min<std::uint64_t>(numThreads, X.n_rows)); // more would idle
    if (settings.maxLeafNodes == 0)
        growBreadthFirst(model, target, X, weights, settings, std::move(root), allWeight, team);
    else
        BestFirstGrowth(model, target, X, weights, settings, allWeight, team)
            .grow(std::move(root));
}

} // namespace orvex
