"""The picture of one column's bins: sample counts as bars, event rate or mean as a line."""

from typing import Any

import numpy as np

from orvex.binning.column import ColumnBins
from orvex.binning.performance_plots import plot_axes


def plot_binning(bins: ColumnBins, target_kind: str, ax: Any = None) -> Any:
    """Draws on ``ax`` (a new figure's axes when None) and returns it.

    The rate or mean of the regular bins is a line; that of a special or missing bin a lone
    marker, since it does not continue the trend; a bin without training weight has none. A
    dashed line marks the overall value. Multiclass targets get the bars only: there is no
    single rate to draw.
    """
    ax = plot_axes(ax, "plot_binning", size=(max(6.0, 0.9 * bins.n_bins), 4.0))
    statistics = bins.statistics
    assert statistics is not None
    positions = np.arange(bins.n_bins)
    ax.bar(positions, statistics.count, color="tab:blue", alpha=0.6)
    ax.set_xticks(positions, bins.labels(), rotation=30, ha="right")
    ax.set_ylabel("count")
    ax.set_title(bins.name, loc="left")
    if target_kind != "multiclass":
        _draw_rates(ax.twinx(), bins, target_kind)
    ax.figure.tight_layout()
    return ax


def _draw_rates(axis: Any, bins: ColumnBins, target_kind: str) -> None:
    statistics = bins.statistics
    assert statistics is not None
    rates = statistics.mean()
    regular = np.arange(bins.n_regular)
    name = "event rate" if target_kind == "binary" else "mean target"
    axis.plot(regular, rates[regular], color="tab:red", marker="o", label=name)
    others = np.arange(bins.n_regular, bins.n_bins)
    seen = others[statistics.weight[others] > 0]
    axis.plot(seen, rates[seen], color="tab:red", marker="D", linestyle="none")
    axis.axhline(statistics.pooled().mean()[0], color="tab:gray", linestyle="--", linewidth=1,
                 label=f"overall {name}")
    axis.set_ylabel(name)
    # Above the axes, beside the title, where it hides no bar.
    axis.legend(loc="lower right", bbox_to_anchor=(1.0, 1.0), ncols=2, frameon=False,
                fontsize="small")
