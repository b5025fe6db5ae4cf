// The split criteria known to every splitter, discretizer and tree model.
// A scoped enumeration over fixed 32-bit values, so any 32-bit value can be held and each consumer
// rejects the values it does not support; the value 3 is unused.
#pragma once

#include <cstdint>

namespace split
{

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

/// The kind of a criterion; every value other than Gini and Entropy counts as regression.
constexpr CriterionKind kindOf(Criterion criterion)
{
    return criterion == Criterion::Gini || criterion == Criterion::Entropy
               ? CriterionKind::Classification
               : CriterionKind::Regression;
}

} // namespace split
