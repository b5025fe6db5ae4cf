// Refit of one inner node's routing; see routing_node_refit.hpp.
#include "refine/routing_node_refit.hpp"

#include "core/common/interruption.hpp"
#include "core/discretize/routing_discretizer_factory.hpp"
#include "core/discretize/univariate_discretizer.hpp"
#include "refine/rebranch_adapter.hpp"
#include "refine/routing_objective.hpp"
#include "refine/training_memory.hpp"

#include <algorithm>
#include <limits>
#include <mutex>

using criteria::Criterion;
using discretize::ClassificationDiscretizer;
using discretize::DiscretizerInputKind;
using discretize::InnerDiscretizerBase;
using discretize::UnivariateDiscretizer;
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
    std::unique_ptr<ClassificationDiscretizer> discretizer;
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
                             std::uint64_t numPartitions, std::uint64_t first, std::uint64_t last)
{
    const DiscretizerParams& params = adapter.discretizerParams();
    BestCandidate best;
    for (std::uint64_t f = first; f < last; ++f)
    {
        interruption::interruptionPoint(); // nothing is installed before the search ends
        auto discretizer =
            trainRoutingDiscretizer(adapter.routingCriterion(), objective.careSet,
                                    *adapter.featureMatrix(), f, numPartitions, params,
                                    params.maxLeafNodes);
        CandidateRouting scored = objective.candidateScore(f, *discretizer);
        if (scored.score > best.score)
        {
            best.score = scored.score;
            best.feature = f;
            best.discretizer = std::move(discretizer);
            best.binMap = std::move(scored.binMap);
        }
    }
    return best;
}

/// Keeps `candidate` in `best` when it wins: a higher score, or the same score on a lower feature.
/// That is the winner of a scan in feature order with a strict comparison, whatever order the
/// candidates come in (a candidate with a discretizer never scores -infinity or NaN).
void keepBetter(BestCandidate& best, BestCandidate& candidate)
{
    const bool tieOnLowerFeature = best.discretizer && candidate.discretizer &&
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
BestCandidate searchCandidates(const RebranchAdapter& adapter, const RoutingObjective& objective,
                               std::uint64_t numPartitions)
{
    const std::uint64_t numFeatures = adapter.numFeatures();
    const std::uint64_t columns = objective.careSet.trainLabels.n_elem;
    const std::uint64_t wanted =
        std::min({adapter.threadCount(), numFeatures, columns / kMinColumnsPerThread});
    const std::uint64_t atOnce =
        trainingsThatFit(objective.careSet, std::max<std::uint64_t>(wanted, 1));
    if (atOnce <= 1)
        return searchFeatures(adapter, objective, numPartitions, 0, numFeatures);

    const std::uint64_t numBlocks = atOnce < wanted ? atOnce : numFeatures;
    BestCandidate best;
    std::mutex bestMutex;
    adapter.workerTeam().forEach(numBlocks, [&](std::uint64_t b) {
        BestCandidate candidate =
            searchFeatures(adapter, objective, numPartitions, b * numFeatures / numBlocks,
                           (b + 1) * numFeatures / numBlocks);
        const std::lock_guard<std::mutex> lock(bestMutex);
        keepBetter(best, candidate);
    });
    return best;
}

} // namespace

std::unique_ptr<ClassificationDiscretizer> trainRoutingDiscretizer(Criterion criterion,
                                                                   const CareSet& careSet,
                                                                   const arma::Mat<float>& X,
                                                                   std::uint64_t feature,
                                                                   std::uint64_t numPartitions,
                                                                   const DiscretizerParams& params,
                                                                   std::uint64_t maxLeafNodes)
{
    auto discretizer = makeClassificationDiscretizer(criterion, DiscretizerInputKind::Numeric);
    DiscretizerParams limits = params;
    limits.maxLeafNodes = maxLeafNodes;
    discretizer->trainWithin(trainingRow(careSet, X, feature), arma::Col<arma::uword>{0},
                             careSet.trainLabels, numPartitions, limits, careSet.trainWeights);
    // Trained on a one-row copy, it reads row 0; as a routing it must read the feature itself.
    dynamic_cast<UnivariateDiscretizer<double, size_t>&>(*discretizer).featureIndex = feature;
    return discretizer;
}

std::unique_ptr<ClassificationDiscretizer> trainConstantDiscretizer(
    Criterion criterion, const CareSet& careSet, const arma::Mat<float>& X,
    std::uint64_t numPartitions, const DiscretizerParams& params)
{
    auto discretizer = trainRoutingDiscretizer(criterion, careSet, X, 0, numPartitions, params, 1);
    if (discretizer->trained == 1)
        return discretizer;
    // Nothing finite to grow on: one placeholder value still gives one regular bin and the
    // missing bin, and the map sends both to the constant partition whatever a sample's value.
    CareSet placeholder;
    placeholder.samples = {0};
    placeholder.columnStarts = {0, 1};
    placeholder.trainLabels = {careSet.bestConstantPartition};
    placeholder.trainWeights = {1.0f};
    const arma::Mat<float> zero(1, 1, arma::fill::zeros);
    return trainRoutingDiscretizer(criterion, placeholder, zero, 0, numPartitions, params, 1);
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
    BestCandidate best = searchCandidates(*this, objective, numPartitions);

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
    if (best.discretizer && best.score > current && best.score > constant)
    {
        installRouting(target, best.feature, std::move(best.discretizer), std::move(best.binMap),
                       numPartitions);
        return true;
    }
    return false;
}

} // namespace rebranch
