"""Training the bins of one column: the exact optimal merge of its pre-bins (or of its levels in
event-rate order), or the bins a greedy tree grows."""

import math
from dataclasses import dataclass
from numbers import Integral
from typing import Any

import numpy as np
import pandas as pd

import Discretizers
import OrvexTrees
from orvex.binning.categories import category_codes, equal_to
from orvex.binning.column import ColumnBins
from orvex.binning.precision import native_weights, single_precision
from orvex.binning.target import Target
from orvex.binning.timeline import TimeAxis

_DISCRETIZERS = {
    True: Discretizers.UnivariateClassificationDiscretizer,
    False: Discretizers.UnivariateRegressionDiscretizer,
}


SOLVERS = ("optimal", "tree")
# The pre-binning (or binning) tree takes every split its leaf limits allow, as scikit-learn's
# trees do at min_impurity_decrease=0: a gain threshold would only take pre-bins from the optimiser,
# which merges those that do not pay, and the tree solver's bin limits are its only limits.
_TREE_MIN_GAIN = 0.0


@dataclass(frozen=True)
class TrainingSettings:
    """The binner's solver, limits and trend, as every column's training reads them.

    The names are the binner's parameters; ``column_params`` replaces any of them for a column.
    """

    solver: str
    criterion: str
    max_n_bins: int | None
    min_n_bins: int | None
    min_bin_size: int | float
    max_bin_size: float | None
    min_bin_n_event: float | None
    min_bin_n_nonevent: float | None
    monotonic_trend: str | None
    min_event_rate_diff: float
    max_pvalue: float | None
    divergence: str
    max_n_prebins: int | None
    min_prebin_size: int | float
    user_splits: tuple[object, ...] | None = None
    cat_cutoff: float | None = None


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


@dataclass(frozen=True)
class NativeTraining:
    """What a native training of one column reads: its training rows (mask), target, weights
    and limits, the same for a numeric column's discretizer and a categorical column's chain."""

    mask: np.ndarray
    target: Target
    weights: np.ndarray
    settings: TrainingSettings

    def tree_size(self) -> tuple[int | None, int | float]:
        """The most leaves and the least leaf size of the tree: the pre-binning's for the
        optimal solver, the bins' own for the tree solver."""
        if self.settings.solver == "tree":
            return self.settings.max_n_bins, self.settings.min_bin_size
        return self.settings.max_n_prebins, self.settings.min_prebin_size

    def limits(self, n_samples: int) -> dict[str, Any]:
        """The native limits (0 for none) and weights of a tree on n_samples rows."""
        leaves, size = self.tree_size()
        # No tree on n samples has more than n leaves, and a node splits only with twice the
        # leaf size: limits beyond the sample count change nothing, and capped there they stay
        # clear of the native integers' overflow.
        return dict(
            minLeafSize=min(smallest_count(size, n_samples), n_samples),
            minGainSplit=_TREE_MIN_GAIN,
            maxDepth=0,
            maxLeafNodes=min(leaves or 0, n_samples),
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
            criterion=self.settings.criterion, min_bin_size=limits["minLeafSize"],
            min_routing_gain=limits["minGainSplit"], max_routing_depth=None,
            max_n_bins=limits["maxLeafNodes"] or None, **self.responses())


def smallest_count(size: int | float, n_samples: int) -> int:
    """A size limit as a sample count: a count as it is, a fraction of n_samples rounded up."""
    return int(size) if isinstance(size, Integral) else max(1, math.ceil(size * n_samples))


def train_tree_numeric(
    column: ColumnData, native: NativeTraining
) -> tuple[ColumnBins, np.ndarray]:
    """The bins of the greedy tree and the bin of every training row."""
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


def train_tree_categorical(
    column: ColumnData, native: NativeTraining
) -> tuple[ColumnBins, np.ndarray]:
    """The bins of the one-vs-rest chain and the bin of every training row.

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
