// Training of the two categorical discretizers: argument checks in their fixed order, then the
// shared growth and bin steps of CategoricalDiscretizer. Indicator rows and category codes differ
// only in how the categories are read.
#include "core/discretize/categorical_discretizer.hpp"

#include "core/discretize/class_labels.hpp"

#include <stdexcept>

using criteria::Criterion;
using split::CategoricalClassificationSplitter;
using split::CategoricalLevels;
using split::CategoricalRegressionSplitter;

namespace discretize
{

namespace
{

/// What the splitter reads of X when the categories come as codes: only its number of columns.
arma::Mat<float> samplesWithoutRows(const arma::Row<arma::uword>& codes)
{
    // Keeps n_cols equal to the number of samples, which checkResponseLength and trainingWeights
    // compare against, while holding no elements: 5 codes give a 0 by 5 matrix.
    return arma::Mat<float>(0, codes.n_elem);
}

} // namespace

CategoricalClassificationDiscretizer::CategoricalClassificationDiscretizer(Criterion criterion)
    : criterion(criterion)
{
    // Checked at construction, so an unsuitable criterion fails before any training data is looked
    // at.
    if (!criteria::isClassification(criterion))
        throw std::invalid_argument(
            "CategoricalClassificationDiscretizer requires Gini or Entropy");
}

// Takes a callable instead of finished levels, so that reading the categories, which also
// overwrites featureIndices, happens only after the response and label checks have passed. The
// body can stay in this source file because both callers, trainWithin and TrainOnCodes, are here
// too.
template <typename MakeLevels>
void CategoricalClassificationDiscretizer::fit(const arma::Mat<float>& X, MakeLevels makeLevels,
                                               const arma::Row<arma::uword>& y,
                                               size_t numClasses, const GrowthLimits& limits,
                                               const arma::Row<float>& sample_weights)
{
    checkResponseLength(X, y.n_elem);
    // Stricter than checkClassLabels, which accepts one class: numClasses 1 with every label 0
    // would pass there but is refused here.
    if (numClasses < 2)
        throw std::invalid_argument("numClasses must be >= 2");
    checkClassLabels(y, numClasses, "CategoricalClassificationDiscretizer::Train()");
    // Must come before the splitter is built: makeLevels fills featureIndices, which the splitter
    // receives as its feature list.
    const CategoricalLevels levels = makeLevels();
    const arma::Row<float> weights = trainingWeights(X, sample_weights);
    // One splitter serves both steps below, so the leaf values and statistics come from the same
    // weights and labels as the splits.
    CategoricalClassificationSplitter splitter(X, weights, featureIndices, y, numClasses,
                                               criterion);
    // The order is fixed: processLeaves throws unless buildTree has just left treeState at 1.
    buildTree(splitter, levels, limits);
    processLeaves(splitter);
}

void CategoricalClassificationDiscretizer::trainWithin(const arma::Mat<float>& X,
                                                       const arma::Col<arma::uword>& features,
                                                       const arma::Row<arma::uword>& y,
                                                       size_t numClasses,
                                                       const GrowthLimits& limits,
                                                       const arma::Row<float>& sample_weights)
{
    // Capturing by reference is enough, since fit calls the lambda before it returns and X and
    // features outlive that call.
    fit(X, [&] { return indicatorLevels(X, features); }, y, numClasses, limits, sample_weights);
}

void CategoricalClassificationDiscretizer::TrainOnCodes(const arma::Row<arma::uword>& codes,
                                                        size_t numLevels,
                                                        const arma::Row<arma::uword>& y,
                                                        size_t numClasses,
                                                        const GrowthLimits& limits,
                                                        const arma::Row<float>& sample_weights)
{
    // The codes' length becomes X.n_cols, so y and the weights are checked against the number of
    // codes.
    const arma::Mat<float> X = samplesWithoutRows(codes);
    // codeLevels sets featureIndices to 0 .. numLevels-1; for 3 levels the chain can therefore
    // split on features 0, 1 and 2.
    fit(X, [&] { return codeLevels(codes, numLevels); }, y, numClasses, limits, sample_weights);
}

CategoricalRegressionDiscretizer::CategoricalRegressionDiscretizer(Criterion criterion)
    : criterion(criterion)
{
    if (!criteria::isRegression(criterion))
        throw std::invalid_argument(
            "CategoricalRegressionDiscretizer requires SquaredError or AbsoluteError");
}

template <typename MakeLevels>
void CategoricalRegressionDiscretizer::fit(const arma::Mat<float>& X, MakeLevels makeLevels,
                                           const arma::Row<float>& y, const GrowthLimits& limits,
                                           const arma::Row<float>& sample_weights)
{
    // Runs before makeLevels, so a y of the wrong length throws while featureIndices still holds
    // the previous training's rows.
    checkResponseLength(X, y.n_elem);
    const CategoricalLevels levels = makeLevels();
    const arma::Row<float> weights = trainingWeights(X, sample_weights);
    // Needs featureIndices as makeLevels has just set it; built any earlier, it would be given the
    // rows of the last training call.
    CategoricalRegressionSplitter splitter(X, weights, featureIndices, y, criterion);
    buildTree(splitter, levels, limits);
    processLeaves(splitter);
}

void CategoricalRegressionDiscretizer::trainWithin(const arma::Mat<float>& X,
                                                   const arma::Col<arma::uword>& features,
                                                   const arma::Row<float>& y,
                                                   const GrowthLimits& limits,
                                                   const arma::Row<float>& sample_weights)
{
    fit(X, [&] { return indicatorLevels(X, features); }, y, limits, sample_weights);
}

void CategoricalRegressionDiscretizer::TrainOnCodes(const arma::Row<arma::uword>& codes,
                                                    size_t numLevels,
                                                    const arma::Row<float>& y,
                                                    const GrowthLimits& limits,
                                                    const arma::Row<float>& sample_weights)
{
    const arma::Mat<float> X = samplesWithoutRows(codes);
    // Differs from trainWithin only in the source of the levels; checks, weights, growth and bins
    // go through the same fit.
    fit(X, [&] { return codeLevels(codes, numLevels); }, y, limits, sample_weights);
}

} // namespace discretize
