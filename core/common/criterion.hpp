// The split criteria and everything the code asks of one: its names, the task it scores, how a
// leaf predicts, the loss its impurity measures and, for a class criterion, that impurity itself.
// Every reader asks this table, so a new criterion is one entry here plus its splitter
// (core/split/splitter_criterion.hpp).
#pragma once

#include "core/common/class_impurity.hpp"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace criteria
{

/// A scoped enumeration over fixed 32-bit values, so any 32-bit value can be held and each
/// consumer rejects the values it does not support; the value 3 is unused.
enum class Criterion : std::int32_t
{
    Entropy = 0,
    Gini = 1,
    SquaredError = 2,
    AbsoluteError = 4
};

/// What a criterion scores: class labels or real targets.
enum class CriterionKind
{
    Classification,
    Regression
};

/// How a node predicts, and so what its impurity measures the spread around.
enum class LeafRule
{
    LargestClass,  ///< the first class of largest weight; impurity over the class weights
    WeightedMean,  ///< the weighted mean target; impurity is the mean squared error
    WeightedMedian ///< the weighted median target; impurity is the mean absolute deviation
};

/// What a class criterion computes its impurity with: the whole impurity of a class-weight
/// vector, and the same as a sum of one term per class of positive share p, which callers that
/// group classes of equal weight evaluate term by term.
struct ClassImpurity
{
    double (*ofWeights)(const std::vector<double>& classWeights, double total);
    double (*shareTerm)(double p);
    double (*ofShareTerms)(double sumOfTerms);
    /// How far the impurity moves, in units of the rounding error of each class weight and of
    /// the total: Gini by at most twice it; entropy by that times the largest |log2| of a share a
    /// double can resolve.
    double errorPerWeightError;
};

/// One criterion's traits.
struct CriterionTraits
{
    Criterion criterion;
    const char* name;  ///< its own name, as the modules print it
    const char* alias; ///< the other name the modules accept; null for none
    CriterionKind kind;
    LeafRule leafRule;
    ClassImpurity classImpurity; ///< a class criterion's; null functions for a regression one
};

inline constexpr ClassImpurity kGini{&giniImpurity, &giniShareTerm, &giniOfShareTerms, 2.0};
inline constexpr ClassImpurity kEntropy{&entropyImpurity, &entropyShareTerm,
                                        &entropyOfShareTerms, 64.0};
inline constexpr ClassImpurity kNoClassImpurity{nullptr, nullptr, nullptr, 0.0};

/// Every criterion, in the order the modules list their names.
inline constexpr CriterionTraits kCriteria[] = {
    {Criterion::Gini, "gini", nullptr, CriterionKind::Classification, LeafRule::LargestClass,
     kGini},
    {Criterion::Entropy, "entropy", "log_loss", CriterionKind::Classification,
     LeafRule::LargestClass, kEntropy},
    {Criterion::SquaredError, "squared_error", "mse", CriterionKind::Regression,
     LeafRule::WeightedMean, kNoClassImpurity},
    {Criterion::AbsoluteError, "absolute_error", "mae", CriterionKind::Regression,
     LeafRule::WeightedMedian, kNoClassImpurity},
};

/// The traits of a criterion value; null for a value no criterion has.
constexpr const CriterionTraits* traitsOf(Criterion criterion)
{
    for (const CriterionTraits& traits : kCriteria)
        if (traits.criterion == criterion)
            return &traits;
    return nullptr;
}

/// Whether the value is a criterion of that kind; false for a value no criterion has.
constexpr bool isOfKind(Criterion criterion, CriterionKind kind)
{
    const CriterionTraits* traits = traitsOf(criterion);
    return traits != nullptr && traits->kind == kind;
}

constexpr bool isClassification(Criterion criterion)
{
    return isOfKind(criterion, CriterionKind::Classification);
}

constexpr bool isRegression(Criterion criterion)
{
    return isOfKind(criterion, CriterionKind::Regression);
}

/// Whether nodes of this criterion predict the weighted median: its statistics are the
/// samples themselves rather than sums.
constexpr bool predictsMedian(Criterion criterion)
{
    const CriterionTraits* traits = traitsOf(criterion);
    return traits != nullptr && traits->leafRule == LeafRule::WeightedMedian;
}

/// Whether nodes of this criterion predict the weighted mean and keep the sums of squares.
constexpr bool predictsMean(Criterion criterion)
{
    const CriterionTraits* traits = traitsOf(criterion);
    return traits != nullptr && traits->leafRule == LeafRule::WeightedMean;
}

/// The impurity of a class criterion; std::invalid_argument for a value that is none, so that a
/// regression criterion never silently scores class weights.
inline const ClassImpurity& classImpurityOf(Criterion criterion)
{
    if (!isClassification(criterion))
        throw std::invalid_argument("criterion " +
                                    std::to_string(static_cast<std::int32_t>(criterion)) +
                                    " is not a classification criterion");
    return traitsOf(criterion)->classImpurity;
}

/// The length of the statistics of a node that predicts the mean: {sum w*y, sum w*y^2}.
inline constexpr std::size_t kMeanStatistics = 2;

/// The length of a regression node's statistics under the criterion: the sums of the mean, or
/// none for the median, whose statistics are the samples themselves.
constexpr std::size_t regressionStatisticsSize(Criterion criterion)
{
    return predictsMean(criterion) ? kMeanStatistics : 0;
}

} // namespace criteria
