// Greedy top-down growth of an orvex tree: at every node one univariate discretizer per feature is
// trained on the node's samples, and the feature whose bins lower the weighted impurity most
// becomes the node's routing. The per-kind parts are GrowthTarget classes; bodies in tree_growth.cpp.
#pragma once

#include "core/split/weighted_median.hpp"
#include "core/tree/feature_orders.hpp"
#include "core/tree/orvex_tree_model.hpp"
#include "core/tree/tree_settings.hpp"

#include <armadillo>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace orvex
{

/// A node's statistics known without reading its samples: per class, the weight of its samples,
/// when these sums are bit for bit the same in any order; empty when not known.
using ExactTotals = std::vector<double>;

/// What growth needs from one kind of tree: routing discretizers, impurity and node statistics.
class GrowthTarget
{
  public:
    virtual ~GrowthTarget() = default;

    /// A routing discretizer trained on feature f of the samples `order` lists in training
    /// order, all of whose statistics `nodeTotals` may give; several may be trained at once.
    /// @param X features x samples
    virtual std::unique_ptr<discretize::InnerDiscretizerBase<double>> trainRouting(
        const arma::Mat<float>& X, std::uint64_t f, const discretize::OrderedSamples& order,
        const DiscretizerParams& params, const ExactTotals& nodeTotals) const = 0;
    /// Total weight of the samples times their impurity under the tree's criterion, from
    /// `totals` when given (the samples are not read then).
    virtual double weightedImpurity(const SampleList& samples, const ExactTotals& totals) const = 0;
    /// The totals recorded for the model's node, where these are exact in any order; none by
    /// default.
    virtual ExactTotals recordedTotals(std::uint64_t) const { return {}; }
    /// The totals of the samples of the discretizer's regular bin `bin`, with those of its
    /// missing bin if withMissing, read from the bins' statistics where these are exact; none
    /// by default.
    virtual ExactTotals binTotals(const discretize::InnerDiscretizerBase<double>&, std::uint64_t,
                                  bool) const
    {
        return {};
    }
    /// Appends the statistics of a new node holding the samples to the model, taken from
    /// `totals` when given.
    virtual void recordNode(const SampleList& samples, const ExactTotals& totals) = 0;
};

/// Class labels under Gini or entropy; records nodeClassWeights.
class ClassificationTarget : public GrowthTarget
{
  public:
    /// labels must be below model.numClasses; model.splitCriterion is Gini or Entropy
    ClassificationTarget(ClassificationOrvexTreeModel& model, const arma::Row<arma::uword>& labels,
                         const arma::Row<float>& weights);

    std::unique_ptr<discretize::InnerDiscretizerBase<double>> trainRouting(
        const arma::Mat<float>& X, std::uint64_t f, const discretize::OrderedSamples& order,
        const DiscretizerParams& params, const ExactTotals& nodeTotals) const override;
    double weightedImpurity(const SampleList& samples, const ExactTotals& totals) const override;
    /// Given when class totals are exact: whole weights adding up to at most 2^53.
    ExactTotals recordedTotals(std::uint64_t node) const override;
    /// Given when exactTotals are.
    ExactTotals binTotals(const discretize::InnerDiscretizerBase<double>& d, std::uint64_t bin,
                          bool withMissing) const override;
    void recordNode(const SampleList& samples, const ExactTotals& totals) override;

  private:
    std::vector<double> classWeights(const SampleList& samples) const;
    /// Total weight times impurity of the class totals.
    double weightedImpurityOf(const std::vector<double>& totals) const;

    ClassificationOrvexTreeModel& model;
    const arma::Row<arma::uword>& labels;
    const arma::Row<float>& weights;
    const arma::Row<float>& trainingWeights; ///< the routings': none when all are 1
    const bool exactSums;
};

/// Real targets under squared or absolute error; records nodeValues, nodeStats and
/// nodeSampleCounts.
class RegressionTarget : public GrowthTarget
{
  public:
    /// model.splitCriterion is SquaredError or AbsoluteError
    RegressionTarget(RegressionOrvexTreeModel& model, const arma::Row<float>& targets,
                     const arma::Row<float>& weights);

    std::unique_ptr<discretize::InnerDiscretizerBase<double>> trainRouting(
        const arma::Mat<float>& X, std::uint64_t f, const discretize::OrderedSamples& order,
        const DiscretizerParams& params, const ExactTotals& nodeTotals) const override;
    /// Takes no totals: sums of w*y and w*y*y round differently in another order.
    double weightedImpurity(const SampleList& samples, const ExactTotals&) const override;
    void recordNode(const SampleList& samples, const ExactTotals&) override;

  private:
    /// Total weight and {sum of w*y, sum of w*y^2} of the samples.
    std::vector<double> moments(const SampleList& samples, double& totalWeight) const;
    /// Weighted median of the samples' targets, with their mean absolute deviation from it.
    split::WeightedMedian median(const SampleList& samples) const;

    RegressionOrvexTreeModel& model;
    const arma::Row<float>& targets;
    const arma::Row<float>& weights;
    const arma::Row<float>& trainingWeights; ///< the routings': none when all are 1
};

/// Replaces the model's nodes by a tree grown on the samples of positive weight. The model's
/// discretizerParams limit every routing; settings limit the tree. Without a leaf limit the tree
/// grows breadth-first; with one, best-first (the largest impurity decrease is split first).
/// The features of a node are searched on numThreads threads (the caller's included, fewer when
/// the system refuses more); the tree does not depend on how many.
/// @param X features x samples
void growTree(OrvexTreeModel& model, GrowthTarget& target, const arma::Mat<float>& X,
              const arma::Row<float>& weights, const OrvexTreeSettings& settings,
              std::uint64_t numThreads = 1);

} // namespace orvex
