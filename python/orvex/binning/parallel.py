"""Training many columns at once through joblib: processes by default, or any backend the caller
configures with ``joblib.parallel_config`` (Dask included)."""

from collections.abc import Iterator

import numpy as np
from joblib import Parallel, delayed, effective_n_jobs

from orvex._progress import with_progress
from orvex.binning.column import ColumnBins
from orvex.binning.column_training import fit_column
from orvex.binning.target import Target
from orvex.binning.training import ColumnData, TrainingSettings


def _fit_batch(
    columns: list[ColumnData],
    settings: list[TrainingSettings],
    target: Target,
    weights: np.ndarray,
) -> list[ColumnBins]:
    return [fit_column(column, target, weights, own) for column, own in zip(columns, settings)]


def fit_columns(
    columns: list[ColumnData],
    settings: list[TrainingSettings],
    target: Target,
    weights: np.ndarray,
    n_jobs: int | None,
    verbose: bool = False,
) -> list[ColumnBins]:
    """The bins of every column, in order, each trained with its own settings; ``verbose``
    draws a progress bar over the columns on standard error.

    The columns are split into one batch per worker, so each worker receives only its own
    columns and the target once. The native training holds the interpreter lock, which is why
    joblib's default process-based backend is the one that gives a speed-up.
    """
    fitted = with_progress(_fitted(columns, settings, target, weights, n_jobs), len(columns),
                           "binning columns", verbose)
    return list(fitted)


def _fitted(
    columns: list[ColumnData],
    settings: list[TrainingSettings],
    target: Target,
    weights: np.ndarray,
    n_jobs: int | None,
) -> Iterator[ColumnBins]:
    n_batches = min(len(columns), effective_n_jobs(n_jobs))
    if n_batches <= 1:
        for column, own in zip(columns, settings):
            yield fit_column(column, target, weights, own)
        return
    batches = [list(batch) for batch in np.array_split(np.arange(len(columns)), n_batches)]
    # Never more workers than batches, whatever n_jobs asks for; batches come back in order,
    # each as soon as it and those before it are done.
    results = Parallel(n_jobs=n_batches, return_as="generator")(
        delayed(_fit_batch)([columns[i] for i in batch], [settings[i] for i in batch], target,
                            weights)
        for batch in batches
    )
    for batch in results:
        yield from batch
