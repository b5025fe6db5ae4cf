// The criterion each univariate splitter scores by, and the lists of those splitters, so that a
// criterion selects the discretizer built on its splitter. The criteria's other
// traits are in core/common/criterion.hpp; the splitters themselves are in their own headers.
#pragma once

#include "core/common/criterion.hpp"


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
inline constexpr criteria::Criterion splitterCriterion = S::noCriterionForThisSplitter;

template <>
inline constexpr criteria::Criterion splitterCriterion<GiniSplitter> = criteria::Criterion::Gini;
template <>
inline constexpr criteria::Criterion splitterCriterion<EntropySplitter> =
    criteria::Criterion::Entropy;
template <>
inline constexpr criteria::Criterion splitterCriterion<SquaredErrorSplitter> =
    criteria::Criterion::SquaredError;
template <>
inline constexpr criteria::Criterion splitterCriterion<AbsoluteErrorSplitter> =
    criteria::Criterion::AbsoluteError;

/// A list of univariate splitters, and one of them as a value a generic lambda can take.
template <typename... S>
struct SplitterList
{
};
template <typename S>
struct SplitterTag
{
    using type = S;
};

/// The univariate splitters of each kind.
using ClassificationSplitters = SplitterList<GiniSplitter, EntropySplitter>;
using RegressionSplitters = SplitterList<SquaredErrorSplitter, AbsoluteErrorSplitter>;

/// make(SplitterTag<S>{}) for the splitter S of the list whose criterion is `criterion`; an
/// empty Result (a null pointer) when no splitter of the list has it.
template <typename Result, typename Make, typename... S>
Result makeForCriterion(criteria::Criterion criterion, SplitterList<S...>, Make make)
{
    Result made{};
    ((!made && splitterCriterion<S> == criterion ? void(made = make(SplitterTag<S>{})) : void()),
     ...);
    return made;
}

} // namespace split
