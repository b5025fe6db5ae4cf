"""The training of one column by the solver its settings name, with the statistics of its bins."""

from dataclasses import replace

import numpy as np

from orvex.binning.column import ColumnBins
from orvex.binning.optimal_training import train_optimal_categorical, train_optimal_numeric
from orvex.binning.statistics import bin_statistics
from orvex.binning.target import Target
from orvex.binning.training import (
    ColumnData,
    NativeTraining,
    TrainingSettings,
    train_tree_categorical,
    train_tree_numeric,
)

# (solver, categorical) -> the trainer of a column's regular bins.
_TRAINERS = {
    ("optimal", False): train_optimal_numeric,
    ("optimal", True): train_optimal_categorical,
    ("tree", False): train_tree_numeric,
    ("tree", True): train_tree_categorical,
}


def fit_column(
    column: ColumnData, target: Target, weights: np.ndarray, settings: TrainingSettings
) -> ColumnBins:
    """The column's bins with their training statistics: the optimal merge of its pre-bins or
    levels (solver "optimal") or the bins of the greedy tree (solver "tree")."""
    # A sample of weight 0 would still place cut points, between its value and its neighbours'.
    mask = column.trainable() & (weights > 0)
    native = NativeTraining(mask, target, weights, settings)
    bins, trained_bins = _TRAINERS[settings.solver, column.categorical](column, native)
    # The training rows' bins come from the training itself, which spares a second pass of
    # the bin search over them; only the missing and special rows are looked up.
    sample_bins = np.empty(len(column.values), dtype=np.int64)
    sample_bins[mask] = trained_bins
    sample_bins[~mask] = bins.assign(column.values[~mask])
    statistics = bin_statistics(sample_bins, bins.n_bins, target, weights)
    return replace(bins, statistics=statistics, time_axis=column.time_axis)
