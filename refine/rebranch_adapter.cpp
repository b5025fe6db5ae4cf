// Construction and tree access of the adapters; the kind-specific rules forward to care_set.cpp
// and leaf_refit.cpp. See rebranch_adapter.hpp.
#include "refine/rebranch_adapter.hpp"

#include "core/common/criterion.hpp"
#include "refine/leaf_refit.hpp"
#include "refine/routing_objective.hpp"

#include <numeric>
#include <stdexcept>

using common::ThreadTeam;
using criteria::Criterion;
using orvex::ClassificationOrvexTreeModel;
using orvex::DiscretizerParams;
using orvex::OrvexNode;
using orvex::OrvexTreeModel;
using orvex::RegressionOrvexTreeModel;

namespace rebranch
{

namespace
{

// Gives the refinement engine one interface to a tree and its training arrays, whichever kind of
// tree it is. The middle class answers structural queries straight from the borrowed model, while
// the two concrete classes choose the care set builder and the leaf refit for their kind. A full
// refit is the partial refit run over every node id, so both share one path. The thread team and
// the weight unit are created on first use and then kept for the adapter's lifetime.
std::vector<std::uint64_t> everyNodeId(const OrvexTreeModel& model)
{
    std::vector<std::uint64_t> ids(model.nodes.size());
    std::iota(ids.begin(), ids.end(), std::uint64_t{0});
    return ids;
}

} // namespace

// The base is constructed first, so a zero count throws before a derived adapter stores any of its
// pointers.
RebranchAdapter::RebranchAdapter(std::uint64_t threads) : threads(threads)
{
    // No thread at all would leave every block undone; the binding refuses 0 before this.
    if (threads == 0)
        throw std::invalid_argument("Rebranch: the thread count must be at least 1");
}

RebranchAdapter::~RebranchAdapter() = default;

std::uint64_t RebranchAdapter::threadCount() const { return threads; }

// Const because the team is a mutable cache. The test and the creation take no lock, so the first
// call must not race with another; later calls return the same team.
ThreadTeam& RebranchAdapter::workerTeam() const
{
    if (!team)
        team = std::make_unique<ThreadTeam>(threads);
    return *team;
}

// Keeps the pointers without reading through them. The caller must keep model and arrays alive as
// long as the adapter uses them.
OrvexRebranchAdapter::OrvexRebranchAdapter(OrvexTreeModel* model,
                                           const arma::Mat<float>* features,
                                           const arma::Row<float>* weights,
                                           std::uint64_t threads)
    : RebranchAdapter(threads), model(model), features(features), weights(weights)
{
}

// The model is held by pointer, so this const method can still hand out a writable reference:
// edits through it change the caller's tree directly.
std::vector<OrvexNode>& OrvexRebranchAdapter::nodes() const { return model->nodes; }

const std::vector<std::vector<std::uint64_t>>& OrvexRebranchAdapter::children() const
{
    return model->children;
}

std::uint64_t OrvexRebranchAdapter::root() const { return model->root; }

const arma::Mat<float>* OrvexRebranchAdapter::featureMatrix() const { return features; }

// Rows are features and columns are samples, so a 5 x 100 matrix yields 5 here.
std::uint64_t OrvexRebranchAdapter::numFeatures() const { return features->n_rows; }

const arma::Row<float>* OrvexRebranchAdapter::sampleWeights() const { return weights; }

double OrvexRebranchAdapter::totalSampleWeight() const
{
    // The optional separates "not computed yet" from a computed 0. Once filled it is never
    // refreshed, so the weights and the number of columns must stay fixed while the adapter lives.
    if (!weightUnit)
        weightUnit = penaltyWeightUnit(*weights, features->n_cols);
    return *weightUnit;
}

Criterion OrvexRebranchAdapter::treeCriterion() const { return model->criterion(); }

const DiscretizerParams& OrvexRebranchAdapter::discretizerParams() const
{
    return model->discretizerParams;
}

// The same model is stored twice, as the base pointer for the shared accessors and as the typed
// one for class totals. Both must keep naming one object, or routing and refit would work on
// different trees.
ClassificationRebranchAdapter::ClassificationRebranchAdapter(
    ClassificationOrvexTreeModel* model, const arma::Mat<float>* features,
    const arma::Row<arma::uword>* labels, const arma::Row<float>* weights, std::uint64_t threads)
    : OrvexRebranchAdapter(model, features, weights, threads), classificationModel(model),
      labels(labels)
{
}

Criterion ClassificationRebranchAdapter::routingCriterion() const { return treeCriterion(); }

CareSet ClassificationRebranchAdapter::buildCareSet(const std::vector<std::uint64_t>& samples,
                                                    const std::vector<std::uint64_t>& children,
                                                    const SampleLeaves* known) const
{
    // Reads the class totals as the model holds them now, so after a routing change below this
    // node they must be refitted first.
    return buildClassificationCareSet(*this, classificationModel->nodeClassWeights, *labels,
                                      samples, children, known);
}

std::vector<std::uint64_t>
ClassificationRebranchAdapter::refitLeaves(const NodeSamples& nodeSamples)
{
    // Inner nodes are included on purpose: class totals are kept for them as well as for leaves.
    return refitLeavesOf(nodeSamples, everyNodeId(*model));
}

std::vector<std::uint64_t>
ClassificationRebranchAdapter::refitLeavesOf(const NodeSamples& nodeSamples,
                                             const std::vector<std::uint64_t>& ids)
{
    return refitClassWeights(*classificationModel, nodeSamples, *labels, *weights, ids);
}

RegressionRebranchAdapter::RegressionRebranchAdapter(RegressionOrvexTreeModel* model,
                                                     const arma::Mat<float>* features,
                                                     const arma::Row<float>* targets,
                                                     const arma::Row<float>* weights,
                                                     std::uint64_t threads)
    : OrvexRebranchAdapter(model, features, weights, threads), regressionModel(model),
      targets(targets)
{
}

Criterion RegressionRebranchAdapter::routingCriterion() const { return Criterion::Gini; }

// Hands over the tree's criterion, not the Gini used to grow routings, since here the leaf values
// are judged against the regression targets.
CareSet RegressionRebranchAdapter::buildCareSet(const std::vector<std::uint64_t>& samples,
                                                const std::vector<std::uint64_t>& children,
                                                const SampleLeaves* known) const
{
    return buildRegressionCareSet(*this, regressionModel->nodeValues, *targets, treeCriterion(),
                                  samples, children, known);
}

std::vector<std::uint64_t>
RegressionRebranchAdapter::refitLeaves(const NodeSamples& nodeSamples)
{
    // Every id can be passed, because the regression refit skips inner nodes itself.
    return refitLeavesOf(nodeSamples, everyNodeId(*model));
}

std::vector<std::uint64_t>
RegressionRebranchAdapter::refitLeavesOf(const NodeSamples& nodeSamples,
                                         const std::vector<std::uint64_t>& ids)
{
    // The tree's criterion selects mean or median; routingCriterion() returns Gini for every
    // regression tree and could not tell the two apart.
    return refitLeafValues(*regressionModel, nodeSamples, *targets, *weights, treeCriterion(), ids);
}

} // namespace rebranch
