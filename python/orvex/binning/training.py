"""Training the bins of one column with the native discretizers."""

import math
from collections.abc import Callable
from dataclasses import dataclass, replace
from functools import partial
from numbers import Integral
from typing import Any

import numpy as np
import pandas as pd

import Discretizers
import OrvexTrees
from orvex.binning.column import ColumnBins
from orvex.binning.monotonic import monotonic_groups
from orvex.binning.statistics import BinStatistics, bin_statistics
from orvex.binning.target import Target

_DISCRETIZERS = {
    (False, True): Discretizers.UnivariateClassificationDiscretizer,
    (False, False): Discretizers.UnivariateRegressionDiscretizer,
    (True, True): Discretizers.CategoricalClassificationDiscretizer,
    (True, False): Discretizers.CategoricalRegressionDiscretizer,
}


@dataclass(frozen=True)
class TrainingSettings:
    """The binner's growth limits and trend, as every column's training reads them."""

    criterion: str
    max_bins: int | None
    min_bin_size: int | float
    min_gain: float
    max_depth: int | None
    monotonic: str | None


@dataclass(frozen=True)
class ColumnData:
    """One column to bin: its values and the special values that get bins of their own."""

    name: str
    values: np.ndarray
    categorical: bool
    special_values: tuple[object, ...]

    def trainable(self) -> np.ndarray:
        """Mask of the samples the discretizer learns from: not missing and not special."""
        if self.categorical:
            mask = ~pd.isna(self.values)
        else:
            mask = np.isfinite(self.values.astype(np.float32))
        for special in self.special_values:
            mask &= self.values != special
        return np.asarray(mask, dtype=bool)


def fit_column(
    column: ColumnData, target: Target, weights: np.ndarray, settings: TrainingSettings
) -> ColumnBins:
    """The column's bins, merged to the monotonic trend when one is asked for, with their
    training statistics."""
    # A sample of weight 0 would still place cut points, between its value and its neighbours'.
    mask = column.trainable() & (weights > 0)
    native = partial(_train_native, mask=mask, target=target, weights=weights,
                     settings=settings, categorical=column.categorical)
    train = _train_categorical if column.categorical else _train_numeric
    bins, trained_bins = train(column, mask, native)
    # The training rows' bins come from the training itself, which spares a second pass of
    # the bin search over them; only the missing and special rows are looked up.
    sample_bins = np.empty(len(column.values), dtype=np.int64)
    sample_bins[mask] = trained_bins
    sample_bins[~mask] = bins.assign(column.values[~mask])
    statistics = bin_statistics(sample_bins, bins.n_bins, target, weights)
    if settings.monotonic is not None and not column.categorical:
        bins, renumbered = _merge_to_trend(bins, statistics, settings.monotonic)
        statistics = bin_statistics(renumbered[sample_bins], bins.n_bins, target, weights)
    return replace(bins, statistics=statistics)


def _train_native(
    features: np.ndarray,
    *,
    mask: np.ndarray,
    target: Target,
    weights: np.ndarray,
    settings: TrainingSettings,
    categorical: bool,
) -> Any:
    """A native discretizer trained on the rows of mask of a float32 feature matrix."""
    discretizer: Any = _DISCRETIZERS[categorical, target.is_classification](settings.criterion)
    size = settings.min_bin_size
    smallest = int(size) if isinstance(size, Integral) else max(1, math.ceil(size * len(features)))
    limits = dict(
        minLeafSize=smallest,
        minGainSplit=settings.min_gain,
        maxDepth=settings.max_depth or 0,
        maxLeafNodes=settings.max_bins or 0,
        sample_weight=weights[mask].astype(np.float32),
    )
    indices = np.arange(features.shape[1], dtype=np.uint64)
    if target.is_classification:
        assert target.codes is not None
        discretizer.Train(features, indices, target.codes[mask], target.n_classes, **limits)
    else:
        assert target.values is not None
        discretizer.Train(features, indices, target.values[mask].astype(np.float32), **limits)
    return discretizer


def _train_numeric(
    column: ColumnData, mask: np.ndarray, train_native: Callable[[np.ndarray], Any]
) -> tuple[ColumnBins, np.ndarray]:
    """The bins and the bin of every training row."""
    values = column.values[mask].astype(np.float32)
    trained_bins = np.zeros(len(values), dtype=np.int64)
    if len(values) == 0:
        return ColumnBins(column.name, 1, column.special_values, edges=np.empty(0)), trained_bins
    native = train_native(values.reshape(-1, 1))
    # Each bin's rows come in ascending order of value, so its first and last rows hold its
    # smallest and largest values.
    members = native.getInSampleDiscretizations()[:-1]
    for k, rows in enumerate(members):
        trained_bins[rows] = k
    below = values[[rows[-1] for rows in members[:-1]]].astype(np.float64)
    above = values[[rows[0] for rows in members[1:]]].astype(np.float64)
    # The native cut between two bins: the midpoint (in double) of the largest value below and
    # the smallest above, or the value below when the midpoint is not finite or rounds up.
    edges = 0.5 * below + 0.5 * above
    edges = np.where((edges == above) | ~np.isfinite(edges), below, edges)
    return ColumnBins(column.name, len(members), column.special_values, edges=edges), trained_bins


def _train_categorical(
    column: ColumnData, mask: np.ndarray, train_native: Callable[[np.ndarray], Any]
) -> tuple[ColumnBins, np.ndarray]:
    """The bins and the bin of every training row.

    The chain is trained from the column's integer codes and per-level statistics, never from a
    rows x levels indicator matrix, with the target, weights and limits that fit_column bound
    into train_native; its bins are those the native discretizer grows on the indicators."""
    codes, uniques = pd.factorize(column.values[mask])
    categories = np.asarray(uniques, dtype=object)
    if len(codes) == 0:
        empty = np.empty(0, dtype=np.int64)
        bins = ColumnBins(column.name, 1, column.special_values, categories=categories,
                          category_bins=empty)
        return bins, empty
    bound = train_native.keywords  # type: ignore[attr-defined]
    target, settings = bound["target"], bound["settings"]
    size = settings.min_bin_size
    smallest = int(size) if isinstance(size, Integral) else max(1, math.ceil(size * len(codes)))
    labels = dict(y=target.codes[mask], n_classes=target.n_classes) if target.is_classification \
        else dict(y=target.values[mask].astype(np.float32))
    n_bins, category_bins = OrvexTrees.categorical_chain_bins(
        codes, len(categories), sample_weight=bound["weights"][mask].astype(np.float32),
        criterion=settings.criterion, min_leaf_size=smallest, min_gain_split=settings.min_gain,
        max_depth=settings.max_depth, max_leaf_nodes=settings.max_bins, **labels)
    bins = ColumnBins(column.name, n_bins, column.special_values, categories=categories,
                      category_bins=category_bins)
    return bins, category_bins[codes]


def _merge_to_trend(
    bins: ColumnBins, statistics: BinStatistics, trend: str
) -> tuple[ColumnBins, np.ndarray]:
    """Drops the cut points inside every group of neighbouring bins that pooling merges.
    Returns the merged bins and the new number of every old bin."""
    assert bins.edges is not None
    regular = slice(0, bins.n_regular)
    groups = monotonic_groups(statistics.mean()[regular], statistics.weight[regular], trend)
    n_regular = int(groups[-1]) + 1
    kept = groups[1:] != groups[:-1]
    special_and_missing = np.arange(bins.n_regular, bins.n_bins) - bins.n_regular + n_regular
    renumbered = np.concatenate([groups, special_and_missing])
    return replace(bins, edges=bins.edges[kept], n_regular=n_regular), renumbered
