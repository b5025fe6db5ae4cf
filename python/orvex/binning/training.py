"""Training the bins of one column with the native discretizers."""

import math
from dataclasses import dataclass, replace
from numbers import Integral
from typing import Any

import numpy as np
import pandas as pd

import Discretizers
import OrvexTrees
from orvex.binning.categories import category_codes, equal_to
from orvex.binning.column import ColumnBins
from orvex.binning.monotonic import monotonic_groups
from orvex.binning.precision import native_weights, single_precision
from orvex.binning.statistics import BinStatistics, bin_statistics
from orvex.binning.target import Target
from orvex.binning.timeline import TimeAxis

_DISCRETIZERS = {
    True: Discretizers.UnivariateClassificationDiscretizer,
    False: Discretizers.UnivariateRegressionDiscretizer,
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
    """One column to bin: its values and the special values that get bins of their own.

    The values of a datetime or timedelta column, and its special values, are numbers on its
    ``time_axis``.
    """

    name: str
    values: np.ndarray
    categorical: bool
    special_values: tuple[object, ...]
    time_axis: TimeAxis | None = None

    def trainable(self) -> np.ndarray:
        """Mask of the samples the discretizer learns from: not missing and not special."""
        if self.categorical:
            mask = ~pd.isna(self.values)
        else:
            mask = np.isfinite(self.values)
        for special in self.special_values:
            mask &= ~equal_to(self.values, special)
        return np.asarray(mask, dtype=bool)

    def is_useless(self) -> bool:
        """All missing, or one value throughout: nothing to bin."""
        if self.categorical:
            return int(category_codes(self.values)[0].max(initial=-1)) < 1
        known = self.values[~np.isnan(self.values)]
        return len(known) == 0 or bool(known.min() == known.max())


def fit_column(
    column: ColumnData, target: Target, weights: np.ndarray, settings: TrainingSettings
) -> ColumnBins:
    """The column's bins, merged to the monotonic trend when one is asked for, with their
    training statistics."""
    # A sample of weight 0 would still place cut points, between its value and its neighbours'.
    mask = column.trainable() & (weights > 0)
    native = NativeTraining(mask, target, weights, settings)
    train = _train_categorical if column.categorical else _train_numeric
    bins, trained_bins = train(column, native)
    # The training rows' bins come from the training itself, which spares a second pass of
    # the bin search over them; only the missing and special rows are looked up.
    sample_bins = np.empty(len(column.values), dtype=np.int64)
    sample_bins[mask] = trained_bins
    sample_bins[~mask] = bins.assign(column.values[~mask])
    statistics = bin_statistics(sample_bins, bins.n_bins, target, weights)
    if settings.monotonic is not None and not column.categorical:
        bins, renumbered = _merge_to_trend(bins, statistics, settings.monotonic)
        statistics = bin_statistics(renumbered[sample_bins], bins.n_bins, target, weights)
    return replace(bins, statistics=statistics, time_axis=column.time_axis)


@dataclass(frozen=True)
class NativeTraining:
    """What a native training of one column reads: its training rows (mask), target, weights
    and limits, the same for a numeric column's discretizer and a categorical column's chain."""

    mask: np.ndarray
    target: Target
    weights: np.ndarray
    settings: TrainingSettings

    def limits(self, n_samples: int) -> dict[str, Any]:
        """The native limits (0 for none) and weights of a training on n_samples rows."""
        size = self.settings.min_bin_size
        smallest = int(size) if isinstance(size, Integral) else max(1, math.ceil(size * n_samples))
        # No tree on n samples is deeper than n - 1 or has more than n leaves, and a node splits
        # only with twice the bin size: limits beyond the sample count change nothing, and
        # capped there they stay clear of the native integers' overflow.
        return dict(
            minLeafSize=min(smallest, n_samples),
            minGainSplit=self.settings.min_gain,
            maxDepth=min(self.settings.max_depth or 0, n_samples),
            maxLeafNodes=min(self.settings.max_bins or 0, n_samples),
            sample_weight=native_weights(self.weights[self.mask]),
        )

    def responses(self) -> dict[str, Any]:
        """The training rows' class codes and class count, or their native targets."""
        if self.target.is_classification:
            assert self.target.codes is not None
            return dict(y=self.target.codes[self.mask], n_classes=self.target.n_classes)
        assert self.target.native_values is not None
        return dict(y=self.target.native_values[self.mask])

    def discretizer(self, values: np.ndarray) -> Any:
        """A native discretizer trained on the float32 values of the training rows."""
        discretizer: Any = _DISCRETIZERS[self.target.is_classification](self.settings.criterion)
        responses = self.responses()
        arguments = [values.reshape(-1, 1), np.zeros(1, dtype=np.uint64), responses["y"]]
        if "n_classes" in responses:
            arguments.append(responses["n_classes"])
        discretizer.Train(*arguments, **self.limits(len(values)))
        return discretizer

    def chain_bins(self, codes: np.ndarray, n_levels: int) -> tuple[int, np.ndarray]:
        """The bin count and each level's bin of the chain grown on the training rows' codes,
        the bins the native discretizer grows on their indicator rows."""
        limits = self.limits(len(codes))
        return OrvexTrees.categorical_chain_bins(
            codes, n_levels, sample_weight=limits["sample_weight"],
            criterion=self.settings.criterion, min_leaf_size=limits["minLeafSize"],
            min_gain_split=limits["minGainSplit"], max_depth=limits["maxDepth"] or None,
            max_leaf_nodes=limits["maxLeafNodes"] or None, **self.responses())


def _train_numeric(
    column: ColumnData, native: NativeTraining
) -> tuple[ColumnBins, np.ndarray]:
    """The bins and the bin of every training row."""
    values = single_precision(column.values[native.mask])
    trained_bins = np.zeros(len(values), dtype=np.int64)
    if len(values) == 0:
        return ColumnBins(column.name, 1, column.special_values, edges=np.empty(0)), trained_bins
    discretizer = native.discretizer(values)
    # Each bin's rows come in ascending order of value, so its first and last rows hold its
    # smallest and largest values.
    members = discretizer.getInSampleDiscretizations()[:-1]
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
    column: ColumnData, native: NativeTraining
) -> tuple[ColumnBins, np.ndarray]:
    """The bins and the bin of every training row.

    The chain is trained from the codes of the training rows' categories, which tell True, 1
    and 1.0 apart, and per-level statistics, never from a rows x levels indicator matrix; its
    bins are those the native discretizer grows on the indicators."""
    codes, categories = category_codes(column.values[native.mask])
    if len(codes) == 0:
        empty = np.empty(0, dtype=np.int64)
        bins = ColumnBins(column.name, 1, column.special_values, categories=categories,
                          category_bins=empty)
        return bins, empty
    n_bins, category_bins = native.chain_bins(codes, len(categories))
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
