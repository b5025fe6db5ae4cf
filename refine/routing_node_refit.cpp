// Refit of one inner node's routing; see routing_node_refit.hpp.
#include "refine/routing_node_refit.hpp"

#include "core/common/interruption.hpp"
#include "core/discretize/routing_discretizer_factory.hpp"
#include "refine/rebranch_adapter.hpp"
#include "refine/routing_objective.hpp"
#include "refine/training_memory.hpp"

#include <algorithm>
#include <limits>
#include <mutex>
#include <optional>

using criteria::Criterion;
using discretize::ClassificationDiscretizer;
using discretize::DiscretizerInputKind;
using discretize::InnerDiscretizerBase;
using discretize::makeClassificationDiscretizer;
using orvex::DiscretizerParams;
using orvex::OrvexNode;

namespace rebranch
{

namespace
{

/// The best one-feature routing found so far.
struct BestCandidate
{
    double score = -std::numeric_limits<double>::infinity();
    std::uint64_t feature = 0;
    std::optional<GroupedBins> bins; ///< none until a candidate with a regular bin is kept
    std::vector<std::uint64_t> binMap;
};

/// Care sets with fewer training columns per thread are trained on the calling thread alone:
/// handing blocks to other threads costs more than training them. Measured at 10^4 samples,
/// depth 6: with 4096 only the root was ever split over threads; from 64 on the sweep takes a
/// fifth less.
constexpr std::uint64_t kMinColumnsPerThread = 64;

/// Trains and scores one discretizer per feature of [first, last), in feature order; the first
/// best one wins.
BestCandidate searchFeatures(const RebranchAdapter& adapter, const RoutingObjective& objective,
                             std::uint64_t first, std::uint64_t last)
{
    const DiscretizerParams& params = adapter.discretizerParams();
    BestCandidate best;
    for (std::uint64_t f = first; f < last; ++f)
    {
        interruption::interruptionPoint(); // nothing is installed before the search ends
        GroupedBins bins = growGroupedBins(adapter.routingCriterion(), objective.careSet,
                                           *adapter.featureMatrix(), f, params,
                                           params.maxLeafNodes);
        CandidateRouting scored = objective.candidateScore(bins);
        if (scored.score > best.score)
        {
            best.score = scored.score;
            best.feature = f;
            best.bins = std::move(bins);
            best.binMap = std::move(scored.binMap);
        }
    }
    return best;
}

/// Keeps `candidate` in `best` when it wins: a higher score, or the same score on a lower feature.
/// That is the winner of a scan in feature order with a strict comparison, whatever order the
/// candidates come in (a candidate with bins never scores -infinity or NaN).
void keepBetter(BestCandidate& best, BestCandidate& candidate)
{
    const bool tieOnLowerFeature = best.bins && candidate.bins &&
                                   candidate.score == best.score &&
                                   candidate.feature < best.feature;
    if (candidate.score > best.score || tieOnLowerFeature)
        best = std::move(candidate);
}

/// The best candidate over all features. With more than one thread the features are blocks of
/// the adapter's worker team, one feature each, so a thread that wakes late leaves its share to
/// the others; where fewer trainings fit in memory at once than there are threads, there are
/// only as many blocks, each of consecutive features. Each block hands its winner to one shared
/// best at once, so that a wide node holds the trained bins of one candidate per thread rather
/// than of every feature. Raising the first feature's error, as the team's forEach does, gives
/// what one scan over all features gives.
BestCandidate searchCandidates(const RebranchAdapter& adapter, const RoutingObjective& objective)
{
    const std::uint64_t numFeatures = adapter.numFeatures();
    const std::uint64_t columns = objective.careSet.trainLabels.n_elem;
    const std::uint64_t wanted =
        std::min({adapter.threadCount(), numFeatures, columns / kMinColumnsPerThread});
    const std::uint64_t atOnce =
        trainingsThatFit(trainingBytes(objective.careSet), std::max<std::uint64_t>(wanted, 1));
    if (atOnce <= 1)
        return searchFeatures(adapter, objective, 0, numFeatures);

    const std::uint64_t numBlocks = atOnce < wanted ? atOnce : numFeatures;
    BestCandidate best;
    std::mutex bestMutex;
    adapter.workerTeam().forEach(numBlocks, [&](std::uint64_t b) {
        BestCandidate candidate =
            searchFeatures(adapter, objective, b * numFeatures / numBlocks,
                           (b + 1) * numFeatures / numBlocks);
        const std::lock_guard<std::mutex> lock(bestMutex);
        keepBetter(best, candidate);
    });
    return best;
}

} // namespace

std::unique_ptr<ClassificationDiscretizer> trainConstantDiscretizer(
    Criterion criterion, const CareSet& careSet, const arma::Mat<float>& X,
    std::uint64_t numPartitions, const DiscretizerParams& params)
{
    const GroupedBins bins = growGroupedBins(criterion, careSet, X, 0, params, 1);
    if (!bins.empty())
        return expandedDiscretizer(criterion, bins, careSet.groups);
    // Nothing finite to grow on: one placeholder value still gives one regular bin and the
    // missing bin, and the map sends both to the constant partition whatever a sample's value.
    auto discretizer = makeClassificationDiscretizer(criterion, DiscretizerInputKind::Numeric);
    discretizer->Train(arma::Mat<float>(1, 1, arma::fill::zeros), arma::Col<arma::uword>{0},
                       arma::Row<arma::uword>{careSet.bestConstantPartition}, numPartitions,
                       params.minLeafSize, params.minGainSplit, params.maxDepth, 1,
                       arma::Row<float>{1.0f});
    return discretizer;
}

void installRouting(OrvexNode& node, std::uint64_t feature,
                    std::shared_ptr<InnerDiscretizerBase<double>> discretizer,
                    std::vector<std::uint64_t> binMap, std::uint64_t numPartitions)
{
    discretizer->releaseSampleLists();
    node.isLeaf = false;
    node.routingFeatures = {feature};
    node.innerDiscretizer = std::move(discretizer);
    node.binToPartition = std::move(binMap);
    node.numPartitions = numPartitions;
}

bool RebranchAdapter::refitRoutingNode(const NodeSamples& nodeSamples, std::uint64_t node,
                                       double lambda_, const SampleLeaves* known)
{
    OrvexNode& target = nodes().at(node);
    const std::vector<std::uint64_t>& kids = children().at(node);
    if (target.isLeaf || nodeSamples.at(node).empty() || kids.size() < 2)
        return false;
    const CareSet careSet = buildCareSet(nodeSamples.at(node), kids, known);
    if (careSet.samples.empty())
        return false;

    const std::uint64_t numPartitions = kids.size();
    const RoutingObjective objective(careSet, *featureMatrix(), totalSampleWeight(), lambda_);
    const double current = objective.currentScore(target);
    const double constant = objective.constantScore();
    // No candidate scores above the ceiling: where the present routing reaches it no candidate
    // can win, and where the constant one does no candidate can beat it, so the trainings are
    // skipped. A node whose present routing sends every care sample to a best child is common
    // among wide nodes, whose trainings are the largest.
    const double ceiling = objective.ceilingScore();
    const bool settled = current >= ceiling || (constant >= ceiling && constant >= current);
    BestCandidate best = settled ? BestCandidate{} : searchCandidates(*this, objective);

    // Every comparison with a NaN is false, so a NaN score never installs anything.
    if (constant >= current && constant >= best.score)
    {
        const std::uint64_t k = careSet.bestConstantPartition;
        installRouting(target, 0,
                       trainConstantDiscretizer(routingCriterion(), careSet, *featureMatrix(),
                                                numPartitions, discretizerParams()),
                       {k, k}, numPartitions);
        return true;
    }
    if (best.bins && best.score > current && best.score > constant)
    {
        // Only the winner's statistics are laid out per partition, as the routing keeps them.
        requireAvailable(expandedStatsBytes(*best.bins, numPartitions));
        installRouting(target, best.feature,
                       expandedDiscretizer(routingCriterion(), *best.bins, careSet.groups),
                       std::move(best.binMap), numPartitions);
        return true;
    }
    return false;
}

} // namespace rebranch
