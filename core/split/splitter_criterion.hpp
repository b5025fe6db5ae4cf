// The criterion each univariate splitter scores by, so that a criterion chosen by name selects the
// discretizer built on that splitter. The splitters themselves are in their own headers.
#pragma once

#include "core/split/criterion.hpp"

namespace split
{

class GiniSplitter;
class EntropySplitter;
class SquaredErrorSplitter;
class AbsoluteErrorSplitter;

/// The criterion of splitter S; only the four univariate splitters have one. Inline, because
/// compilers disagree on the linkage of a constexpr variable template's explicit specialisations:
/// clang gives them external linkage, and each translation unit would define its own.
template <typename S>
inline constexpr Criterion splitterCriterion = S::noCriterionForThisSplitter;

template <>
inline constexpr Criterion splitterCriterion<GiniSplitter> = Criterion::Gini;
template <>
inline constexpr Criterion splitterCriterion<EntropySplitter> = Criterion::Entropy;
template <>
inline constexpr Criterion splitterCriterion<SquaredErrorSplitter> = Criterion::SquaredError;
template <>
inline constexpr Criterion splitterCriterion<AbsoluteErrorSplitter> = Criterion::AbsoluteError;

} // namespace split
