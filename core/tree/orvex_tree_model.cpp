// Routing of one sample through one orvex node; see orvex_tree_model.hpp.
#include "core/tree/orvex_tree_model.hpp"

#include <stdexcept>

OrvexTreeModel::~OrvexTreeModel() = default;

std::vector<float> OrvexNode::gatherRoutingFeatureValues(const arma::Mat<float>& X,
                                                         std::uint64_t sample) const
{
    std::vector<float> values;
    gatherRoutingFeatureValues(X, sample, values);
    return values;
}

void OrvexNode::gatherRoutingFeatureValues(const arma::Mat<float>& X, std::uint64_t sample,
                                           std::vector<float>& values) const
{
    if (routingFeatures.empty())
        throw std::runtime_error("routingFeatures is empty");
    if (sample >= X.n_cols)
        throw std::invalid_argument(
            "gatherRoutingFeatureValues: sample column out of range for X");
    values.clear();
    for (const std::uint64_t feature : routingFeatures)
    {
        if (feature >= X.n_rows)
            throw std::invalid_argument(
                "gatherRoutingFeatureValues: routing feature index out of range for X");
        values.push_back(X(feature, sample));
    }
}

std::uint64_t OrvexNode::routeToPartition(const std::vector<float>& featureValues) const
{
    if (!innerDiscretizer)
        throw std::runtime_error("innerDiscretizer is not set");
    if (binToPartition.empty())
        throw std::runtime_error("binToPartition is empty");
    const size_t bin = innerDiscretizer->transformSample(featureValues);
    if (bin >= binToPartition.size())
        throw std::runtime_error("bin out of range");
    return binToPartition.at(bin);
}
