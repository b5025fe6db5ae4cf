// Training of the two categorical discretizers: argument checks in their fixed order, then the
// shared growth and bin steps of CategoricalDiscretizer.
#include "core/discretize/categorical_discretizer.hpp"

#include "core/discretize/class_labels.hpp"

#include <stdexcept>

// Binds the shared chain growth to class labels and to real targets. Each Train checks its input,
// stores the indicator rows, settles the weights, and builds one splitter that serves both growth
// and leaf processing. The order matters: the splitter is given the stored featureIndices, and
// processLeaves throws unless buildTree has just run.
CategoricalClassificationDiscretizer::CategoricalClassificationDiscretizer(Criterion criterion)
    : criterion(criterion)
{
    // Tested once here; Train hands the field to the splitter without testing it again.
    if (criterion != Criterion::Gini && criterion != Criterion::Entropy)
        throw std::invalid_argument(
            "CategoricalClassificationDiscretizer requires Gini or Entropy");
}

void CategoricalClassificationDiscretizer::Train(const arma::Mat<float>& X,
                                                 const arma::Col<arma::uword>& features,
                                                 const arma::Row<arma::uword>& y,
                                                 size_t numClasses,
                                                 size_t minLeafSize,
                                                 double minGainSplit,
                                                 size_t maxDepth,
                                                 size_t maxLeafNodes,
                                                 const arma::Row<float>& sample_weights)
{
    // The checks up to the feature indices throw before any member is written, so a call they
    // reject leaves the results of an earlier training as they were.
    checkResponseLength(X, y.n_elem);
    // Stricter than checkClassLabels, which would accept a single class.
    if (numClasses < 2)
        throw std::invalid_argument("numClasses must be >= 2");
    checkClassLabels(y, numClasses, "CategoricalClassificationDiscretizer::Train()");
    selectFeatures(X, features);
    const arma::Row<float> weights = trainingWeights(X, sample_weights);
    // Takes the member featureIndices, not the argument, so it must come after selectFeatures. The
    // local weights outlive the splitter.
    CategoricalClassificationSplitter splitter(X, weights, featureIndices, y, numClasses,
                                               criterion);
    buildTree(splitter, minLeafSize, minGainSplit, maxDepth, maxLeafNodes);
    processLeaves(splitter);
}

CategoricalRegressionDiscretizer::CategoricalRegressionDiscretizer(Criterion criterion)
    : criterion(criterion)
{
    if (criterion != Criterion::SquaredError && criterion != Criterion::AbsoluteError)
        throw std::invalid_argument(
            "CategoricalRegressionDiscretizer requires SquaredError or AbsoluteError");
}

void CategoricalRegressionDiscretizer::Train(const arma::Mat<float>& X,
                                             const arma::Col<arma::uword>& features,
                                             const arma::Row<float>& y,
                                             size_t minLeafSize,
                                             double minGainSplit,
                                             size_t maxDepth,
                                             size_t maxLeafNodes,
                                             const arma::Row<float>& sample_weights)
{
    // Only the length of y is tested; its values reach the splitter unchanged.
    checkResponseLength(X, y.n_elem);
    selectFeatures(X, features);
    const arma::Row<float> weights = trainingWeights(X, sample_weights);
    CategoricalRegressionSplitter splitter(X, weights, featureIndices, y, criterion);
    buildTree(splitter, minLeafSize, minGainSplit, maxDepth, maxLeafNodes);
    processLeaves(splitter);
}
