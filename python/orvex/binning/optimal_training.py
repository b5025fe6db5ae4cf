"""The optimal solver's training of one column: the exact merge (``optimal_cuts``) of a numeric
column's pre-bins, or of a categorical column's levels in event-rate (or mean) order, under the
binner's constraints."""

from numbers import Integral
from typing import Any

import numpy as np

from orvex.binning.categories import category_codes, category_index
from orvex.binning.column import ColumnBins
from orvex.binning.level_order import level_groups
from orvex.binning.optimal import optimal_cuts
from orvex.binning.statistics import class_weights
from orvex.binning.training import ColumnData, NativeTraining, train_tree_numeric

# Levels beyond this many (after cat_cutoff) are pre-binned along their event-rate order by the
# tree, as a numeric column is: the merge's cost grows with the cube of its fine bins.
MOST_LEVEL_FINE_BINS = 256


def train_optimal_numeric(
    column: ColumnData, native: NativeTraining
) -> tuple[ColumnBins, np.ndarray]:
    """The optimal merge of the column's pre-bins and the bin of every training row."""
    edges, fine = _prebins(column, native)
    merged, _ = optimal_groups(fine_statistics(fine, len(edges) + 1, native), native,
                               column.name, native.settings.monotonic_trend)
    # Cut c starts merged bin k at fine bin c, so its edge is the one above fine bin c - 1.
    kept = np.flatnonzero(np.diff(merged)) if len(merged) > 1 else np.empty(0, dtype=np.int64)
    bins = ColumnBins(column.name, int(merged[-1]) + 1, column.special_values, edges=edges[kept])
    return bins, merged[fine]


def train_optimal_categorical(
    column: ColumnData, native: NativeTraining
) -> tuple[ColumnBins, np.ndarray]:
    """The optimal grouping of the column's levels (or of the user's groups of them),
    contiguous in their event-rate (or mean) order, and the bin of every training row.

    Levels of several classes have a rate of every class: each class's order is merged, and
    the one whose merge has the largest divergence kept (the first on ties)."""
    codes, categories = category_codes(column.values[native.mask])
    levels = fine_statistics(codes, len(categories), native)
    splits = native.settings.user_splits
    user = (np.arange(len(categories)) if splits is None
            else _user_level_groups(column.name, categories, splits))
    # The user's groups are the fine bins that get ordered and merged, as single levels are.
    prebins = np.zeros((int(user.max(initial=-1)) + 1, levels.shape[1]))
    np.add.at(prebins, user, levels)
    target = native.target
    rated = range(target.n_classes) if target.kind == "multiclass" else [1]
    merges = [_merge_in_order(column, native, codes, prebins, user, c) for c in rated]
    category_bins, _ = max(merges, key=lambda merge: merge[1])
    bins = ColumnBins(column.name, int(category_bins.max(initial=0)) + 1, column.special_values,
                      categories=categories, category_bins=category_bins)
    return bins, category_bins[codes]


def _merge_in_order(column: ColumnData, native: NativeTraining, codes: np.ndarray,
                    prebins: np.ndarray, user: np.ndarray,
                    rated_class: int) -> tuple[np.ndarray, float]:
    """The bin of every level and the merge's objective when the pre-bins are ordered by the
    rate of rated_class (or by mean) and merged."""
    groups = level_groups(prebins, native.target.kind, native.settings.cat_cutoff,
                          rated_class)[user]
    n_groups = int(groups.max(initial=0)) + 1
    fine = _rank_prebins(column, native, groups[codes], n_groups)
    # Levels already stand in event-rate order, so a trend adds nothing to them.
    merged, objective = optimal_groups(
        fine_statistics(fine[groups[codes]], int(fine.max(initial=0)) + 1, native), native,
        column.name, None)
    return (merged[fine[groups]] if len(user) else np.empty(0, dtype=np.int64)), objective


def _user_level_groups(name: str, categories: np.ndarray, splits: Any) -> np.ndarray:
    """The user's group of every level, numbered densely: the groups of ``user_splits`` in
    their order, then every level they leave out as a group of its own. Named levels that
    training did not see stay unseen."""
    group = np.full(len(categories), -1, dtype=np.int64)
    for number, levels in enumerate(splits):
        if isinstance(levels, (str, bytes)) or not np.iterable(levels):
            raise ValueError(f"user_splits of categorical column {name!r} must be groups "
                             f"(lists) of levels; got {levels!r}")
        found = category_index(categories, np.asarray(list(levels), dtype=object))
        found = found[found >= 0]
        twice = found[group[found] >= 0]
        if len(twice):
            raise ValueError(f"user_splits of categorical column {name!r} name the level "
                             f"{categories[twice[0]]!r} in two groups")
        group[found] = number
    unnamed = group < 0
    group[unnamed] = len(splits) + np.arange(int(unnamed.sum()))
    return np.unique(group, return_inverse=True)[1].astype(np.int64)


def fine_statistics(fine: np.ndarray, n_fine: int, native: NativeTraining) -> np.ndarray:
    """The optimiser's statistics of the fine bins from the fine bin of every training row:
    the weight of every class (non-event and event for a binary target), or weight, weighted sum
    and weighted sum of squares (continuous target)."""
    weights = native.weights[native.mask] / _weight_unit(native)
    target = native.target
    if target.is_classification:
        assert target.codes is not None
        return class_weights(fine, n_fine, target.codes[native.mask], target.n_classes, weights)
    assert target.values is not None
    values = target.values[native.mask]
    parts = [weights, weights * values, weights * values**2]
    return np.column_stack([np.bincount(fine, weights=part, minlength=n_fine) for part in parts])


def optimal_groups(statistics: np.ndarray, native: NativeTraining, name: str,
                   trend: str | None) -> tuple[np.ndarray, float]:
    """The merged bin of every fine bin (0, 0, 1, 2, 2, ...) and the merge's objective.

    Fine bins that no merge can split (one of them, or a binary target with one class only, or
    no weight) make a single bin; constraints that no merge meets raise a ValueError that names
    the column."""
    if not _splittable(statistics, native.target.kind):
        return np.zeros(len(statistics), dtype=np.int64), 0.0
    try:
        cuts = optimal_cuts(statistics, monotonic_trend=trend,
                            **optimal_constraints(native, len(statistics)))
    except ValueError as error:
        raise ValueError(f"column {name!r}: {error}") from error
    return np.searchsorted(cuts.cuts, np.arange(len(statistics)), side="right"), cuts.objective


def optimal_constraints(native: NativeTraining, n_fine: int) -> dict[str, Any]:
    """The binner's constraints as ``optimal_cuts`` reads them for n_fine fine bins: a bin size
    given as a count of the training rows becomes that share of the training weight, and event
    weights are in the unit of the statistics. The smoothing of a pure bin's WoE stays the
    default half of that unit, half the heaviest sample, so that a uniform weight of any size
    gives the bins of no weights."""
    settings = native.settings
    binary = native.target.kind == "binary"
    size = settings.min_bin_size
    n_samples = int(native.mask.sum())
    share = min(1.0, size / n_samples) if isinstance(size, Integral) else float(size)
    # No merge of n fine bins has more than n bins: a larger limit is no limit.
    most = None if settings.max_n_bins is None else min(settings.max_n_bins, n_fine)

    def in_unit(limit: float | None) -> float | None:
        return None if limit is None or not binary else limit / _weight_unit(native)

    return dict(
        target=native.target.kind,
        divergence=settings.divergence,
        max_n_bins=most,
        min_n_bins=settings.min_n_bins,
        min_bin_size=share,
        max_bin_size=settings.max_bin_size,
        min_bin_n_event=in_unit(settings.min_bin_n_event),
        min_bin_n_nonevent=in_unit(settings.min_bin_n_nonevent),
        min_event_rate_diff=settings.min_event_rate_diff,
        max_pvalue=settings.max_pvalue,
    )


def _weight_unit(native: NativeTraining) -> float:
    """The largest training weight, the unit of the optimiser's statistics: the bins depend on
    the weights' ratios only, and a uniform weight of any size becomes exactly 1."""
    weights = native.weights[native.mask]
    return float(weights.max()) if len(weights) else 1.0


def _splittable(statistics: np.ndarray, kind: str) -> bool:
    """Whether there is more than one fine bin and a split can tell anything apart: every
    class occurs (or, continuous target, there is any weight)."""
    if len(statistics) < 2:
        return False
    if kind == "continuous":
        return bool(statistics[:, 0].sum() > 0)
    return bool((statistics.sum(axis=0) > 0).all())


def _prebins(column: ColumnData, native: NativeTraining) -> tuple[np.ndarray, np.ndarray]:
    """The pre-bin edges and the pre-bin of every training row: the user's splits, or the
    leaves of the tree grown with max_n_prebins and min_prebin_size."""
    splits = native.settings.user_splits
    if splits is None:
        bins, fine = train_tree_numeric(column, native)
        assert bins.edges is not None
        return bins.edges, fine
    if column.time_axis is not None:
        edges = column.time_axis.numbers(np.asarray(splits, dtype=object), column.name)
    else:
        edges = np.asarray(splits, dtype=np.float64)
    if not np.isfinite(edges).all():
        raise ValueError(f"user_splits of column {column.name!r} must be finite values; got "
                         f"{list(splits)}")
    edges = np.unique(edges)
    user_bins = ColumnBins(column.name, len(edges) + 1, edges=edges)
    return edges, user_bins.assign(column.values[native.mask])


def _rank_prebins(column: ColumnData, native: NativeTraining, ranks: np.ndarray,
                  n_groups: int) -> np.ndarray:
    """The fine bin of every level group: the group itself, or for a column of many levels the
    tree's pre-bin of its place in the event-rate order."""
    if n_groups <= MOST_LEVEL_FINE_BINS:
        return np.arange(n_groups)
    ordered = np.full(len(column.values), np.nan)
    ordered[native.mask] = ranks
    as_numbers = ColumnData(column.name, ordered, False, ())
    bins, _ = train_tree_numeric(as_numbers, native)
    return bins.assign(np.arange(n_groups, dtype=np.float64))
