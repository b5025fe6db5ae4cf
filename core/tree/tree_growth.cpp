// Greedy growth of orvex trees and the two kinds' targets; see tree_growth.hpp.
#include "core/tree/tree_growth.hpp"

#include "core/common/interruption.hpp"
#include "core/common/thread_team.hpp"
#include "core/discretize/tree_grower.hpp"
#include "core/discretize/univariate_classification_discretizer.hpp"
#include "core/discretize/univariate_regression_discretizer.hpp"
#include "core/split/impurity.hpp"
#include "core/split/radix_order.hpp"
#include "core/split/sample_statistics.hpp"
#include "core/split/splitter_criterion.hpp"
#include "core/split/weighted_median.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <type_traits>

using common::ThreadTeam;
using discretize::InnerDiscretizerBase;
using discretize::OrderedSamples;
using discretize::UnivariateClassificationDiscretizer;
using discretize::UnivariateDiscretizer;
using discretize::UnivariateRegressionDiscretizer;
using discretize::kGrowthEpsilon;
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

/// A routing discretizer of class D trained by TrainOrdered on the arguments.
template <typename D, typename... Args>
std::unique_ptr<InnerDiscretizerBase<double>> trainedOnOrder(const Args&... args)
{
    auto d = std::make_unique<D>();
    d->TrainOrdered(args...);
    return d;
}

/// A routing found for one node: its discretizer, bin map and the samples of each child.
struct Routing
{
    std::uint64_t feature = 0;
    std::shared_ptr<InnerDiscretizerBase<double>> discretizer;
    std::vector<std::uint64_t> binToPartition;
    std::vector<SampleList> childSamples;
    std::uint64_t missingChild = 0; ///< the child that takes the missing bin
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

/// The samples of the child that regular bin `bin` makes, taken from the order the discretizer
/// was trained on, in which the bin is the run of finite samples from runStart on. The child
/// that takes the missing bin also gets the non-finite samples, and is put in sample order.
void gatherChild(SampleList& child, const InnerDiscretizerBase<double>& d,
                 const OrderedSamples& order, std::uint64_t bin, size_t runStart,
                 std::uint64_t missingChild)
{
    const size_t count = d.leafSampleCounts.at(bin);
    if (runStart + count > order.numFinite)
        throw std::logic_error("tree growth: a bin lies outside the order it was trained on");
    child.assign(order.finite + runStart, order.finite + runStart + count);
    if (bin != missingChild)
        return;
    child.insert(child.end(), order.missing, order.missing + order.numMissing);
    sample_order::sortIndices(child);
}

/// Weighted impurity of the node minus that of the children the discretizer makes, from the bins'
/// statistics where the target can read it there. Otherwise the children are gathered one at a
/// time into one buffer: all of them at once would hold another list of the node's samples.
double impurityDecrease(const GrowthTarget& target, const InnerDiscretizerBase<double>& d,
                        const OrderedSamples& order, double nodeImpurity)
{
    const std::uint64_t missingChild = missingBinChild(d);
    SampleList child;
    double decrease = nodeImpurity;
    size_t runStart = 0;
    for (std::uint64_t bin = 0; bin < d.numLeaves; runStart += d.leafSampleCounts.at(bin++))
    {
        const ExactTotals totals = target.binTotals(d, bin, bin == missingChild);
        if (totals.empty())
            gatherChild(child, d, order, bin, runStart, missingChild);
        else
            child.clear();
        decrease -= target.weightedImpurity(child, totals);
    }
    return decrease;
}

/// The routing of a discretizer that splits the node, with its children's samples taken from the
/// order it was trained on.
Routing routingFrom(std::unique_ptr<InnerDiscretizerBase<double>> discretizer,
                    std::uint64_t feature, const OrderedSamples& order)
{
    const InnerDiscretizerBase<double>& d = *discretizer;
    const std::uint64_t missingChild = missingBinChild(d);
    Routing routing;
    routing.feature = feature;
    routing.missingChild = missingChild;
    routing.binToPartition.reserve(d.numLeaves + 1);
    routing.childSamples.resize(d.numLeaves);
    size_t runStart = 0;
    for (std::uint64_t bin = 0; bin < d.numLeaves; runStart += d.leafSampleCounts.at(bin++))
    {
        routing.binToPartition.push_back(bin);
        gatherChild(routing.childSamples.at(bin), d, order, bin, runStart, missingChild);
    }
    routing.binToPartition.push_back(missingChild);
    routing.discretizer = std::move(discretizer);
    return routing;
}

/// Appends a node without routing and records its statistics.
std::uint64_t addNode(OrvexTreeModel& model, GrowthTarget& target, const SampleList& samples,
                      const ExactTotals& totals)
{
    model.nodes.emplace_back();
    model.children.emplace_back();
    target.recordNode(samples, totals);
    return model.nodes.size() - 1;
}

/// A node waiting to be split. Its samples are its slots of the fit's feature orders: it needs no
/// list of its own.
struct PendingNode
{
    std::uint64_t id;
    OrderSlots slots;
    std::uint64_t depth;
    double weightedImpurity; ///< of its samples, under the tree's criterion
};

/// The best routing found so far among a node's candidates, kept so that the winner need not be
/// trained again when it has at most kKeptBins bins: one with a bin for every few samples would
/// hold as much as the next training beside it. One is kept at a time, since a trained routing
/// holds memory in proportion to the node's samples.
class KeptRouting
{
  public:
    static constexpr std::uint64_t kKeptBins = 64;

    /// Keeps d, the routing of candidate k, when it beats the one kept: a larger decrease, or an
    /// equal one of a lower candidate, as the winner is chosen.
    void offer(std::uint64_t k, double decrease, std::unique_ptr<InnerDiscretizerBase<double>> d)
    {
        if (d->numLeaves > kKeptBins)
            return;
        const std::lock_guard<std::mutex> lock(mutex);
        if (discretizer && !(decrease > bestDecrease || (decrease == bestDecrease && k < candidate)))
            return;
        candidate = k;
        bestDecrease = decrease;
        discretizer = std::move(d);
    }

    /// The routing of candidate k, if it is the one kept.
    std::unique_ptr<InnerDiscretizerBase<double>> take(std::uint64_t k)
    {
        return discretizer && candidate == k ? std::move(discretizer) : nullptr;
    }

  private:
    std::mutex mutex;
    std::uint64_t candidate = 0;
    double bestDecrease = 0.0;
    std::unique_ptr<InnerDiscretizerBase<double>> discretizer;
};

/// The routing of largest impurity decrease over the given features, which ascend; the lowest
/// feature on ties. The features are scored on the team's threads, one task each, so that the
/// calling thread, whose interruption points are the ones checked, never waits long for the
/// others; the decreases are compared in feature order afterwards, so the winner does not depend
/// on the number of threads. Training is deterministic, so the kept routing, when it is the
/// winner's, is the one the search scored.
std::optional<Routing> bestRouting(const GrowthTarget& target, const arma::Mat<float>& X,
                                   FeatureOrders& orders, const PendingNode& node,
                                   const DiscretizerParams& params, ThreadTeam& team,
                                   const std::vector<std::uint64_t>& features)
{
    const std::uint64_t numCandidates = features.size();
    std::vector<std::optional<double>> decreases(numCandidates);
    std::vector<OrderedSamples> featureOrders(numCandidates);
    KeptRouting kept;
    const ExactTotals nodeTotals = target.recordedTotals(node.id);
    team.forEach(numCandidates, [&](std::uint64_t k) {
        const std::uint64_t f = features.at(k);
        featureOrders.at(k) = orders.ordered(f, node.slots);
        std::unique_ptr<InnerDiscretizerBase<double>> d =
            target.trainRouting(X, f, featureOrders.at(k), params, nodeTotals);
        if (!splitsNode(*d))
            return;
        const double decrease =
            impurityDecrease(target, *d, featureOrders.at(k), node.weightedImpurity);
        decreases.at(k) = decrease;
        kept.offer(k, decrease, std::move(d));
    });
    std::optional<std::uint64_t> bestCandidate;
    double bestDecrease = 0.0;
    for (std::uint64_t k = 0; k < numCandidates; ++k)
    {
        const std::optional<double>& decrease = decreases.at(k);
        if (decrease && (!bestCandidate || *decrease > bestDecrease))
        {
            bestCandidate = k;
            bestDecrease = *decrease;
        }
    }
    if (!bestCandidate)
        return std::nullopt;
    const std::uint64_t bestFeature = features.at(*bestCandidate);
    std::unique_ptr<InnerDiscretizerBase<double>> winner = kept.take(*bestCandidate);
    if (!winner)
        winner = target.trainRouting(X, bestFeature, featureOrders.at(*bestCandidate), params,
                                     nodeTotals);
    Routing best =
        routingFrom(std::move(winner), bestFeature, featureOrders.at(*bestCandidate));
    best.decrease = bestDecrease;
    return best;
}

bool maySplit(const PendingNode& node, size_t numSamples, double weight,
              const OrvexTreeSettings& settings)
{
    if (settings.maxDepth != 0 && node.depth >= settings.maxDepth)
        return false;
    if (numSamples < settings.minSamplesSplit || weight <= 0)
        return false;
    return node.weightedImpurity / weight > kGrowthEpsilon;
}

/// Computes the weighted impurity of the node's samples and tells whether it may be split.
bool prepareSplittable(PendingNode& node, const SampleList& samples, const GrowthTarget& target,
                       const arma::Row<float>& weights, const OrvexTreeSettings& settings)
{
    const ExactTotals totals = target.recordedTotals(node.id);
    node.weightedImpurity = target.weightedImpurity(samples, totals);
    // Exact totals add up to the samples' weight in any order.
    const double weight = totals.empty() ? totalWeight(weights, samples)
                                         : std::accumulate(totals.begin(), totals.end(), 0.0);
    return maySplit(node, samples.size(), weight, settings);
}

/// The node's best routing when it lowers the impurity enough to be installed.
std::optional<Routing> worthwhileRouting(const GrowthTarget& target, const arma::Mat<float>& X,
                                         FeatureOrders& orders, const PendingNode& node,
                                         const DiscretizerParams& params, double allWeight,
                                         const OrvexTreeSettings& settings, ThreadTeam& team)
{
    const NodeFeatures features =
        nodeFeatures(settings.featureDraw, node.id, X.n_rows,
                     [&](std::uint64_t f) { return orders.varies(f, node.slots); });
    std::optional<Routing> best = bestRouting(target, X, orders, node, params, team,
                                              features.candidates);
    if (!best && !features.fallback.empty())
        best = bestRouting(target, X, orders, node, params, team, features.fallback);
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
    for (size_t k = 0; k < routing.childSamples.size(); ++k)
        childIds.push_back(addNode(
            model, target, routing.childSamples.at(k),
            target.binTotals(*routing.discretizer, k, k == routing.missingChild)));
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
/// The node's slots in the feature orders are handed to its children first; then the children's
/// sample lists are dropped, since the orders hold their samples.
template <typename Visit>
void forSplittableChildren(Routing& routing, const std::vector<std::uint64_t>& childIds,
                           const PendingNode& parent, FeatureOrders& orders,
                           const GrowthTarget& target, const arma::Row<float>& weights,
                           const OrvexTreeSettings& settings, Visit visit)
{
    const std::vector<OrderSlots> slots = orders.split(parent.slots, routing.childSamples);
    for (size_t k = 0; k < childIds.size(); ++k)
    {
        PendingNode child{childIds.at(k), slots.at(k), parent.depth + 1, 0.0};
        const bool splittable =
            prepareSplittable(child, routing.childSamples.at(k), target, weights, settings);
        SampleList().swap(routing.childSamples.at(k));
        if (splittable)
            visit(child);
    }
}

/// Breadth-first growth without a leaf limit: every node is split as soon as its turn comes.
void growBreadthFirst(OrvexTreeModel& model, GrowthTarget& target, const arma::Mat<float>& X,
                      FeatureOrders& orders, const arma::Row<float>& weights,
                      const OrvexTreeSettings& settings, PendingNode root, double allWeight,
                      ThreadTeam& team)
{
    std::deque<PendingNode> pending;
    pending.push_back(std::move(root));
    while (!pending.empty())
    {
        interruption::interruptionPoint();
        PendingNode node = std::move(pending.front());
        pending.pop_front();
        std::optional<Routing> best = worthwhileRouting(target, X, orders, node,
                                                        model.discretizerParams, allWeight,
                                                        settings, team);
        if (!best)
            continue;
        const std::vector<std::uint64_t> childIds = installRouting(model, target, node.id, *best);
        forSplittableChildren(*best, childIds, node, orders, target, weights, settings,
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
                    FeatureOrders& orders, const arma::Row<float>& weights,
                    const OrvexTreeSettings& settings, double allWeight, ThreadTeam& team)
        : model(model), target(target), X(X), orders(orders), weights(weights),
          settings(settings), allWeight(allWeight), team(team)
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
            forSplittableChildren(next.routing, childIds, next.node, orders, target, weights,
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
            worthwhileRouting(target, X, orders, node, params, allWeight, settings, team);
        if (!routing)
            return;
        waiting.push_back({std::move(node), std::move(*routing)});
        std::push_heap(waiting.begin(), waiting.end(), splitsAfter);
    }

    OrvexTreeModel& model;
    GrowthTarget& target;
    const arma::Mat<float>& X;
    FeatureOrders& orders;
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

/// The weights a routing discretizer trains with: none when every weight is 1, which trains the
/// same bins without reading a weight for every sample of every feature of every node.
const arma::Row<float>& weightsForTraining(const arma::Row<float>& weights)
{
    static const arma::Row<float> none;
    const auto isOne = [](float w) { return w == 1.0f; };
    return std::all_of(weights.begin(), weights.end(), isOne) ? none : weights;
}

} // namespace

ClassificationTarget::ClassificationTarget(ClassificationOrvexTreeModel& model,
                                           const arma::Row<arma::uword>& labels,
                                           const arma::Row<float>& weights)
    : model(model), labels(labels), weights(weights), trainingWeights(weightsForTraining(weights)),
      exactSums(sumsAreExact(weights))
{
}

ExactTotals ClassificationTarget::recordedTotals(std::uint64_t node) const
{
    return exactSums ? model.nodeClassWeights.at(node) : ExactTotals();
}

ExactTotals ClassificationTarget::binTotals(const InnerDiscretizerBase<double>& d,
                                            std::uint64_t bin, bool withMissing) const
{
    if (!exactSums)
        return {};
    ExactTotals totals = d.leafStats.at(bin);
    if (withMissing)
        for (size_t k = 0; k < totals.size(); ++k)
            totals[k] += d.leafStats.at(d.numLeaves).at(k);
    return totals;
}

std::unique_ptr<InnerDiscretizerBase<double>> ClassificationTarget::trainRouting(
    const arma::Mat<float>& X, std::uint64_t f, const OrderedSamples& order,
    const DiscretizerParams& p, const ExactTotals& nodeTotals) const
{
    const auto trained = [&](auto splitter) {
        using S = typename decltype(splitter)::type;
        return trainedOnOrder<UnivariateClassificationDiscretizer<S>>(
            X, size_t(f), order, labels, size_t(model.numClasses), p, trainingWeights,
            nodeTotals);
    };
    if (auto made = split::makeForCriterion<std::unique_ptr<InnerDiscretizerBase<double>>>(
            model.criterion(), split::ClassificationSplitters{}, trained))
        return made;
    throw std::invalid_argument("tree growth: classification requires Entropy or Gini");
}

std::vector<double> ClassificationTarget::classWeights(const SampleList& samples) const
{
    return classTotals(labels, weights, samples, model.numClasses);
}

double ClassificationTarget::weightedImpurity(const SampleList& samples,
                                              const ExactTotals& totals) const
{
    return weightedImpurityOf(totals.empty() ? classWeights(samples) : totals);
}

double ClassificationTarget::weightedImpurityOf(const std::vector<double>& totals) const
{
    double total = 0.0;
    for (const double v : totals)
        total += v;
    return total * classImpurity(model.criterion(), totals, total);
}

void ClassificationTarget::recordNode(const SampleList& samples, const ExactTotals& totals)
{
    model.nodeClassWeights.push_back(totals.empty() ? classWeights(samples) : totals);
}

RegressionTarget::RegressionTarget(RegressionOrvexTreeModel& model, const arma::Row<float>& targets,
                                   const arma::Row<float>& weights)
    : model(model), targets(targets), weights(weights),
      trainingWeights(weightsForTraining(weights))
{
}

std::unique_ptr<InnerDiscretizerBase<double>> RegressionTarget::trainRouting(
    const arma::Mat<float>& X, std::uint64_t f, const OrderedSamples& order,
    const DiscretizerParams& p, const ExactTotals&) const
{
    const auto trained = [&](auto splitter) {
        using S = typename decltype(splitter)::type;
        return trainedOnOrder<UnivariateRegressionDiscretizer<S>>(X, size_t(f), order, targets,
                                                                  p, trainingWeights);
    };
    if (auto made = split::makeForCriterion<std::unique_ptr<InnerDiscretizerBase<double>>>(
            model.criterion(), split::RegressionSplitters{}, trained))
        return made;
    throw std::invalid_argument("tree growth: regression requires SquaredError or AbsoluteError");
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

double RegressionTarget::weightedImpurity(const SampleList& samples, const ExactTotals&) const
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

void RegressionTarget::recordNode(const SampleList& samples, const ExactTotals&)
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

    model.root = addNode(model, target, rootSamples, {});
    PendingNode root{model.root, OrderSlots{}, 0, 0.0};
    if (!prepareSplittable(root, rootSamples, target, weights, settings))
        return;
    ThreadTeam team(std::min<std::uint64_t>(numThreads, X.n_rows)); // more would idle
    FeatureOrders orders(X, rootSamples, team);
    SampleList().swap(rootSamples);
    root.slots = orders.root();
    if (settings.maxLeafNodes == 0)
        growBreadthFirst(model, target, X, orders, weights, settings, std::move(root), allWeight,
                         team);
    else
        BestFirstGrowth(model, target, X, orders, weights, settings, allWeight, team)
            .grow(std::move(root));
}

} // namespace orvex
