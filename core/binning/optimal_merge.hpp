// The optimal merge of a column's fine bins into bins under an analyst's constraints: checks the
// problem, resolves an automatic trend and reports constraints that no merge meets. The types are
// in merge_problem.hpp, the exact search in merge_search.hpp.
#pragma once

#include "core/binning/merge_problem.hpp"

namespace binning
{

/// The merge of problem.bins into contiguous bins with the largest divergence (binary target) or
/// the least within-bin squared error (continuous target) that meets every constraint.
///
/// A bin must have a positive weight. A bin that lacks a class (binary or multiclass) counts
/// the smoothing weight for it in its weight of evidence, which keeps its IV finite.
/// Trend Auto takes the best of Ascending, Descending, Peak and Valley, AutoAscDesc the best of
/// Ascending and Descending; on equal objectives the fewer bins, then the earlier trend in that
/// list, wins. Ties within a trend: see searchMerge.
///
/// Throws std::invalid_argument for statistics or constraints out of range, and when no merge
/// meets the constraints: the message names the constraint whose removal alone would let a merge
/// exist, or lists all when none does. There is no fallback to a single bin: a single bin that
/// meets the constraints is itself a merge (the one chosen when no cut helps).
MergeResult optimalMerge(const MergeProblem& problem);

} // namespace binning
