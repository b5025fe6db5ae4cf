// The fitted orvex tree as OrvexTrees stores it and the refinement engine edits it in place: growth
// limits of routing discretizers, nodes with their routings, and the classification and regression
// models. The two routing members of OrvexNode are defined in orvex_tree_model.cpp.
#pragma once

#include "core/common/criterion.hpp"
#include "core/discretize/inner_discretizer_base.hpp"

#include <armadillo>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace orvex
{

/// Growth limits of a routing discretizer, passed unchanged to its training; its maxLeafNodes
/// is the node's branching factor.
using DiscretizerParams = discretize::GrowthLimits;

/// One node of an orvex tree. An inner node sends a sample to a partition (a position in the
/// node's children list): its discretizer maps the values of routingFeatures to a bin, and
/// binToPartition maps the bin (regular bins, then the missing bin) to the partition.
class OrvexNode
{
  public:
    /// The sample's values of routingFeatures, in that order.
    /// @param X features x samples matrix
    /// @param sample column of X
    std::vector<float> gatherRoutingFeatureValues(const arma::Mat<float>& X,
                                                  std::uint64_t sample) const;
    /// The same into `values` (replacing its contents), for loops that route many samples.
    void gatherRoutingFeatureValues(const arma::Mat<float>& X, std::uint64_t sample,
                                    std::vector<float>& values) const;
    /// The partition of one sample given its routing feature values (not checked against the
    /// node's child count: the caller knows the children).
    std::uint64_t routeToPartition(const std::vector<float>& featureValues) const;
    /// The partition of one sample of a node with exactly one routing feature, its value read
    /// from X in place: the same checks and result as gathering it and calling
    /// routeToPartition, without the vector.
    std::uint64_t routeOneFeature(const arma::Mat<float>& X, std::uint64_t sample) const;

    bool isLeaf = true;
    std::uint64_t numPartitions = 0; ///< partitions the routing maps into
    std::vector<std::uint64_t> routingFeatures;
    std::vector<std::uint64_t> binToPartition;
    /// shared with its creator
    std::shared_ptr<discretize::InnerDiscretizerBase<double>> innerDiscretizer;

  private:
    /// The partition of the bin binOf(discretizer) returns, once the node is known to have a
    /// discretizer and a bin map; the bin is checked against the map.
    template <typename BinOf>
    std::uint64_t partitionOf(BinOf binOf) const
    {
        if (!innerDiscretizer)
            throw std::runtime_error("innerDiscretizer is not set");
        if (binToPartition.empty())
            throw std::runtime_error("binToPartition is empty");
        const size_t bin = binOf(*innerDiscretizer);
        if (bin >= binToPartition.size())
            throw std::runtime_error("bin out of range");
        return binToPartition.at(bin);
    }
};

/// A multi-way tree: nodes indexed by id, children lists indexed by node id (a child's position
/// is its partition), and the root id. The kinds add their per-node statistics.
class OrvexTreeModel
{
  public:
    OrvexTreeModel() = default;
    OrvexTreeModel(const OrvexTreeModel&) = default;
    OrvexTreeModel(OrvexTreeModel&&) = default;
    OrvexTreeModel& operator=(const OrvexTreeModel&) = default;
    OrvexTreeModel& operator=(OrvexTreeModel&&) = default;
    virtual ~OrvexTreeModel();
    /// The split criterion, a Criterion value.
    virtual criteria::Criterion criterion() const { return splitCriterion; }

    bool fitted = false;
    DiscretizerParams discretizerParams;
    std::vector<OrvexNode> nodes;
    std::vector<std::vector<std::uint64_t>> children;
    std::uint64_t root = 0;
    /// what criterion() returns; not validated here
    criteria::Criterion splitCriterion = criteria::Criterion::Gini;
};

/// Classification model: weighted class totals per node; the first largest entry is the
/// predicted class.
class ClassificationOrvexTreeModel : public OrvexTreeModel
{
  public:
    ClassificationOrvexTreeModel() { splitCriterion = criteria::Criterion::Gini; }

    std::vector<std::vector<double>> nodeClassWeights;
    std::uint64_t numClasses = 0;
};

/// Regression model: per node its prediction, its training sample count and, for squared error,
/// {sum of w*y, sum of w*y^2} (empty for absolute error).
class RegressionOrvexTreeModel : public OrvexTreeModel
{
  public:
    RegressionOrvexTreeModel() { splitCriterion = criteria::Criterion::SquaredError; }

    std::vector<std::vector<float>> nodeStats;
    std::vector<std::uint64_t> nodeSampleCounts;
    std::vector<double> nodeValues; ///< weighted mean (squared error) or median (absolute error)
};

} // namespace orvex
