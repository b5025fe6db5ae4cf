// The feature indices a discretizer reads and stores, listed and renumbered: Train and transform
// hand the core a matrix of only the features they read, whose rows are numbered apart from X's.
#pragma once

#include "core/discretize/categorical_discretizer.hpp"
#include "core/discretize/univariate_discretizer.hpp"
#include "modules/common/feature_subset.hpp"

#include <vector>

namespace discretizers_binding
{

/// The entries of Train's features a univariate discretizer reads: the first.
template <typename T>
std::vector<arma::uword> featuresTrainReads(const discretize::UnivariateDiscretizer<double, T>&,
                                            const arma::Col<arma::uword>& features)
{
    return features.is_empty() ? std::vector<arma::uword>{} : std::vector{features(0)};
}
/// The entries of Train's features a categorical discretizer reads: all.
template <typename T>
std::vector<arma::uword> featuresTrainReads(const discretize::CategoricalDiscretizer<double, T>&,
                                            const arma::Col<arma::uword>& features)
{
    return {features.begin(), features.end()};
}

/// The features transform reads.
template <typename T>
std::vector<arma::uword> featuresTransformReads(const discretize::UnivariateDiscretizer<double,
                                                T>& d)
{
    return {d.featureIndex};
}
template <typename T>
std::vector<arma::uword> featuresTransformReads(const discretize::CategoricalDiscretizer<double,
                                                T>& d)
{
    std::vector<arma::uword> read = d.featureIndices;
    for (const discretize::CategoricalNode& node : d.nodes)
        if (!node.isLeaf)
            read.push_back(node.splitFeature);
    return read;
}

/// Rewrites every stored feature index f as renumber(f).
template <typename T, typename Renumber>
void renumberFeatures(discretize::UnivariateDiscretizer<double, T>& d, Renumber renumber)
{
    d.featureIndex = renumber(d.featureIndex);
}
/// Leaves keep their unused splitFeature, which is not a feature.
template <typename T, typename Renumber>
void renumberFeatures(discretize::CategoricalDiscretizer<double, T>& d, Renumber renumber)
{
    for (arma::uword& f : d.featureIndices)
        f = renumber(f);
    for (discretize::CategoricalNode& node : d.nodes)
        if (!node.isLeaf)
            node.splitFeature = renumber(node.splitFeature);
}

/// Numbers a trained discretizer's features by the rows of a subset's matrix for as long as it
/// lives, so that the core's transform can read that matrix; X's numbering is back afterwards,
/// also when transform throws.
template <typename Discretizer>
class NumberedByRows
{
  public:
    NumberedByRows(Discretizer& d, const arguments::FeatureSubset& subset) : d(d), subset(subset)
    {
        renumberFeatures(d, [&subset](arma::uword f) { return subset.toRow(f); });
    }
    ~NumberedByRows()
    {
        renumberFeatures(d, [this](arma::uword row) { return subset.toFeature(row); });
    }
    NumberedByRows(const NumberedByRows&) = delete;
    NumberedByRows& operator=(const NumberedByRows&) = delete;

  private:
    Discretizer& d;
    const arguments::FeatureSubset& subset;
};

} // namespace discretizers_binding
