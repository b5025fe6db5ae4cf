// Routing of one sample through one orvex node; see orvex_tree_model.hpp.
#include "core/tree/orvex_tree_model.hpp"

#include <stdexcept>

using discretize::InnerDiscretizerBase;

namespace orvex
{

// Reads the feature values a node routes on and turns them into a partition number. A sample's
// values are either gathered into a vector for routeToPartition, or, for a node with a single
// routing feature, read directly by routeOneFeature. Both hand the value or values to the node's
// discretizer through partitionOf, and both ways of reading share the same bounds checks.
OrvexTreeModel::~OrvexTreeModel() = default;

std::vector<float> OrvexNode::gatherRoutingFeatureValues(const arma::Mat<float>& X,
                                                         std::uint64_t sample) const
{
    std::vector<float> values;
    gatherRoutingFeatureValues(X, sample, values);
    return values;
}

namespace
{

void requireSampleColumn(const arma::Mat<float>& X, std::uint64_t sample)
{
    if (sample >= X.n_cols)
        throw std::invalid_argument(
            "gatherRoutingFeatureValues: sample column out of range for X");
}

float featureValue(const arma::Mat<float>& X, std::uint64_t feature, std::uint64_t sample)
{
    if (feature >= X.n_rows)
        throw std::invalid_argument(
            "gatherRoutingFeatureValues: routing feature index out of range for X");
    return X(feature, sample);
}

} // namespace

// Values come in the order of routingFeatures, not by feature index: routing features 4 and 1 give
// X(4, sample), then X(1, sample). The caller's vector is cleared rather than replaced, so one
// buffer can serve many samples.
void OrvexNode::gatherRoutingFeatureValues(const arma::Mat<float>& X, std::uint64_t sample,
                                           std::vector<float>& values) const
{
    if (routingFeatures.empty())
        throw std::runtime_error("routingFeatures is empty");
    requireSampleColumn(X, sample);
    values.clear();
    for (const std::uint64_t feature : routingFeatures)
        values.push_back(featureValue(X, feature, sample));
}

std::uint64_t OrvexNode::routeToPartition(const std::vector<float>& featureValues) const
{
    return partitionOf([&](const InnerDiscretizerBase<double>& routing) {
        return routing.transformSample(featureValues);
    });
}

std::uint64_t OrvexNode::routeOneFeature(const arma::Mat<float>& X, std::uint64_t sample) const
{
    // This path passes one bare value to transformValue and builds no vector, so it can serve only
    // a node with exactly one routing feature; none or several throw.
    if (routingFeatures.size() != 1)
        throw std::logic_error("routeOneFeature: the node does not route on one feature");
    requireSampleColumn(X, sample);
    const float value = featureValue(X, routingFeatures.front(), sample);
    return partitionOf(
        [&](const InnerDiscretizerBase<double>& routing) { return routing.transformValue(value); });
}

} // namespace orvex
