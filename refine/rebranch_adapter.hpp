// The refinement engine's view of one refine call: an abstract adapter over the tree and the
// training arrays, with one concrete adapter per tree kind. Bodies: rebranch_adapter.cpp (access),
// routing_node_refit.cpp (refitRoutingNode), sweep_driver.cpp (refine).
#pragma once

#include "core/common/thread_team.hpp"
#include "core/tree/orvex_tree_model.hpp"
#include "refine/care_set.hpp"
#include "refine/sample_leaves.hpp"
#include "refine/sample_routing.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace rebranch
{

/// The tree and training data of one refine call, and the two operations that differ by tree
/// kind. The tree belongs to the caller: const operations do not change the adapter, but the
/// references they return reach the caller's tree, which the engine edits in place.
class RebranchAdapter
{
  public:
    /// @param threads the threads that walk care sets and train candidates, the calling one
    /// included; at least 1 (std::invalid_argument otherwise). Results do not depend on it.
    explicit RebranchAdapter(std::uint64_t threads);
    virtual ~RebranchAdapter();
    virtual std::vector<orvex::OrvexNode>& nodes() const = 0;
    /// Children list per node; a child's position is its partition.
    virtual const std::vector<std::vector<std::uint64_t>>& children() const = 0;
    virtual std::uint64_t root() const = 0;
    /// features x samples
    virtual const arma::Mat<float>* featureMatrix() const = 0;
    virtual std::uint64_t numFeatures() const = 0;
    virtual const arma::Row<float>* sampleWeights() const = 0;
    /// penaltyWeightUnit of the training data, summed once per call rather than once per node.
    virtual double totalSampleWeight() const = 0;
    /// The tree's split criterion.
    virtual criteria::Criterion treeCriterion() const = 0;
    /// The criterion routing discretizers are grown with.
    virtual criteria::Criterion routingCriterion() const = 0;
    virtual const orvex::DiscretizerParams& discretizerParams() const = 0;
    /// The care set of a node.
    /// @param samples the node's samples; @param children the node's children list
    /// @param known when not null, the leaf each sample reaches now, which spares one walk each
    virtual CareSet buildCareSet(const std::vector<std::uint64_t>& samples,
                                 const std::vector<std::uint64_t>& children,
                                 const SampleLeaves* known = nullptr) const = 0;
    /// Rewrites the leaf statistics from the samples that now reach each node. Returns the nodes
    /// whose statistics that a routing's refit reads changed in any bit.
    virtual std::vector<std::uint64_t> refitLeaves(const NodeSamples& nodeSamples) = 0;
    /// The same for the nodes of `ids` only: after a change below one node, the lists of the
    /// other nodes, and so their statistics, are as they were.
    virtual std::vector<std::uint64_t> refitLeavesOf(const NodeSamples& nodeSamples,
                                                     const std::vector<std::uint64_t>& ids) = 0;

    /// Up to n_runs bottom-up sweeps; stops after a sweep that changed no routing and no leaf
    /// statistic (a routing re-installed as it was is no change).
    /// Throws std::invalid_argument when the children lists are not a tree rooted at root.
    void refine(std::uint64_t n_runs, double lambda_);
    /// Re-fits one inner node's routing against the rest of the tree held fixed.
    /// @param known when not null, the leaf each sample reaches now (see buildCareSet)
    /// @return true when the node's routing was replaced
    bool refitRoutingNode(const NodeSamples& nodeSamples, std::uint64_t node, double lambda_,
                          const SampleLeaves* known = nullptr);
    /// The thread count the adapter was made with.
    std::uint64_t threadCount() const;
    /// The threads that walk care sets and train candidates beside the calling one
    /// (threadCount() - 1 of them): started by the first node that needs them, kept as
    /// long as the adapter.
    common::ThreadTeam& workerTeam() const;

  private:
    std::uint64_t threads;
    mutable std::unique_ptr<common::ThreadTeam> team;
};

/// Access to an orvex tree; the arrays and the model are borrowed, not owned.
class OrvexRebranchAdapter : public RebranchAdapter
{
  public:
    OrvexRebranchAdapter(orvex::OrvexTreeModel* model, const arma::Mat<float>* features,
                         const arma::Row<float>* weights, std::uint64_t threads);

    std::vector<orvex::OrvexNode>& nodes() const override;
    const std::vector<std::vector<std::uint64_t>>& children() const override;
    std::uint64_t root() const override;
    const arma::Mat<float>* featureMatrix() const override;
    std::uint64_t numFeatures() const override;
    const arma::Row<float>* sampleWeights() const override;
    double totalSampleWeight() const override;
    criteria::Criterion treeCriterion() const override;
    const orvex::DiscretizerParams& discretizerParams() const override;

    orvex::OrvexTreeModel* model;
    const arma::Mat<float>* features;
    const arma::Row<float>* weights;

  private:
    /// Filled on first use: adapters that never refit a routing need no training arrays.
    mutable std::optional<double> weightUnit;
};

/// Classification trees: rewards from predicted classes, class totals at every node.
class ClassificationRebranchAdapter : public OrvexRebranchAdapter
{
  public:
    ClassificationRebranchAdapter(orvex::ClassificationOrvexTreeModel* model,
                                  const arma::Mat<float>* features,
                                  const arma::Row<arma::uword>* labels,
                                  const arma::Row<float>* weights, std::uint64_t threads = 1);

    /// The tree's own criterion (Entropy or Gini).
    criteria::Criterion routingCriterion() const override;
    CareSet buildCareSet(const std::vector<std::uint64_t>& samples,
                         const std::vector<std::uint64_t>& children,
                         const SampleLeaves* known = nullptr) const override;
    std::vector<std::uint64_t> refitLeaves(const NodeSamples& nodeSamples) override;
    std::vector<std::uint64_t> refitLeavesOf(const NodeSamples& nodeSamples,
                                             const std::vector<std::uint64_t>& ids) override;

    orvex::ClassificationOrvexTreeModel* classificationModel;
    const arma::Row<arma::uword>* labels;
};

/// Regression trees: rewards from leaf values, leaf means or medians.
class RegressionRebranchAdapter : public OrvexRebranchAdapter
{
  public:
    RegressionRebranchAdapter(orvex::RegressionOrvexTreeModel* model,
                              const arma::Mat<float>* features,
                              const arma::Row<float>* targets, const arma::Row<float>* weights,
                              std::uint64_t threads = 1);

    /// Always Gini: the labels are partitions, not the tree's targets.
    criteria::Criterion routingCriterion() const override;
    CareSet buildCareSet(const std::vector<std::uint64_t>& samples,
                         const std::vector<std::uint64_t>& children,
                         const SampleLeaves* known = nullptr) const override;
    std::vector<std::uint64_t> refitLeaves(const NodeSamples& nodeSamples) override;
    std::vector<std::uint64_t> refitLeavesOf(const NodeSamples& nodeSamples,
                                             const std::vector<std::uint64_t>& ids) override;

    orvex::RegressionOrvexTreeModel* regressionModel;
    const arma::Row<float>* targets;
};

} // namespace rebranch
