// The criterion each univariate splitter scores by, so that a criterion chosen by name selects the
// discretizer built on that splitter. The splitters themselves are in their own headers.
#pragma once

#include "core/split/criterion.hpp"

class GiniSplitter;
class EntropySplitter;
class SquaredErrorSplitter;
class AbsoluteErrorSplitter;

/// The criterion of splitter S; only the four univariate splitters have one.
template <typename S>
constexpr Criterion splitterCriterion = S::noCriterionForThisSplitter;

template <>
constexpr Criterion splitterCriterion<GiniSplitter> = Criterion::Gini;
template <>
constexpr Criterion splitterCriterion<EntropySplitter> = Criterion::Entropy;
template <>
constexpr Criterion splitterCriterion<SquaredErrorSplitter> = Criterion::SquaredError;
template <>
constexpr Criterion splitterCriterion<AbsoluteErrorSplitter> = Criterion::AbsoluteError;
