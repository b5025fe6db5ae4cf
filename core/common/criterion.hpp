// The split criteria and everything the code asks of one: its names, the task it scores, how a
// leaf predicts and the loss its impurity measures. Every reader asks this table, so a new
// criterion is one entry here plus its splitter (core/split/splitter_criterion.hpp).
#pragma once

#include <cstdint>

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

/// One criterion's traits.
struct CriterionTraits
{
    Criterion criterion;
    const char* name;  ///< its own name, as the modules print it
    const char* alias; ///< the other name the modules accept; null for none
    CriterionKind kind;
    LeafRule leafRule;
};

/// Every criterion, in the order the modules list their names.
inline constexpr CriterionTraits kCriteria[] = {
    {Criterion::Gini, "gini", nullptr, CriterionKind::Classification, LeafRule::LargestClass},
    {Criterion::Entropy, "entropy", "log_loss", CriterionKind::Classification,
     LeafRule::LargestClass},
    {Criterion::SquaredError, "squared_error", "mse", CriterionKind::Regression,
     LeafRule::WeightedMean},
    {Criterion::AbsoluteError, "absolute_error", "mae", CriterionKind::Regression,
     LeafRule::WeightedMedian},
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

} // namespace criteria
