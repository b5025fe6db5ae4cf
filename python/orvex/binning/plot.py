"""The picture of one column's bins: sample counts as bars, event rate or mean as a line."""

from typing import Any

import numpy as np

from orvex.binning.column import ColumnBins


def _pyplot() -> Any:
    try:
        import matplotlib.pyplot as plt
    except ImportError as error:
        raise ImportError(
            "plot_binning needs matplotlib; install it with: pip install 'orvex[plot]'"
        ) from error
    return plt


def plot_binning(bins: ColumnBins, target_kind: str, ax: Any = None) -> Any:
    """Draws on ``ax`` (a new figure's axes when None) and returns it. Multiclass targets get
    the bars only: there is no single rate to draw."""
    if ax is None:
        _, ax = _pyplot().subplots(figsize=(max(6.0, 0.9 * bins.n_bins), 4.0))
    statistics = bins.statistics
    assert statistics is not None
    positions = np.arange(bins.n_bins)
    ax.bar(positions, statistics.count, color="tab:blue", alpha=0.6, label="count")
    ax.set_xticks(positions, bins.labels(), rotation=30, ha="right")
    ax.set_ylabel("count")
    ax.set_title(bins.name)
    if target_kind != "multiclass":
        rate_axis = ax.twinx()
        rate_axis.plot(positions, statistics.mean(), color="tab:red", marker="o")
        rate_axis.set_ylabel("event rate" if target_kind == "binary" else "mean target")
    ax.figure.tight_layout()
    return ax
