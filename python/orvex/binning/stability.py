"""Population stability of a scorecard: how far new rows have moved from the rows it was fitted
on, for the score and for every column, at once or period by period.

PSI = sum over bins of (actual share - expected share) * ln(actual share / expected share).
The usual reading, kept here as ``status``: below 0.1 stable, from 0.1 to 0.25 some shift,
above 0.25 a shift that calls for a look at the model. A bin empty on one side counts as half a
row there, so that no PSI is infinite (the WoE's smoothing too).
"""

from typing import Any

import numpy as np
import pandas as pd

from orvex.binning.performance_plots import plot_axes
from orvex.binning.scorecard import Scorecard

STABLE_BELOW = 0.1
SHIFT_ABOVE = 0.25
SCORE = "score"


def stability_status(psi: float) -> str:
    """"stable" (PSI < 0.1), "some shift" (0.1 to 0.25) or "shift" (> 0.25)."""
    if psi < STABLE_BELOW:
        return "stable"
    return "some shift" if psi <= SHIFT_ABOVE else "shift"


def psi_table(expected: np.ndarray, actual: np.ndarray, labels: list[str]) -> pd.DataFrame:
    """Per bin: the counts and shares of the expected and actual rows (bin indices into
    ``labels``) and the bin's PSI term; a totals row holds the PSI."""
    n_bins = len(labels)
    counts = [np.bincount(indices, minlength=n_bins).astype(np.float64)
              for indices in (expected, actual)]
    shares = [np.where(c > 0, c, 0.5) / max(c.sum(), 0.5) for c in counts]
    terms = (shares[1] - shares[0]) * np.log(shares[1] / shares[0])
    table = pd.DataFrame({
        "bin": labels, "expected": counts[0], "actual": counts[1],
        "expected_share": counts[0] / counts[0].sum(), "actual_share": counts[1] / counts[1].sum(),
        "psi": terms,
    })
    totals = {"bin": "Totals", "expected": counts[0].sum(), "actual": counts[1].sum(),
              "expected_share": 1.0, "actual_share": 1.0, "psi": terms.sum()}
    return pd.concat([table, pd.DataFrame([totals])], ignore_index=True)


def score_stability(card: Scorecard, expected: Any, actual: Any, n_bins: int = 10
                    ) -> pd.DataFrame:
    """The PSI table of the score, binned at the quantiles of the expected rows' scores
    (deciles by default; ties may leave fewer bins)."""
    expected_scores, actual_scores = card.score(expected), card.score(actual)
    cuts = np.unique(np.quantile(expected_scores, np.linspace(0, 1, n_bins + 1)[1:-1]))
    bounds = [-np.inf, *cuts, np.inf]
    labels = [f"({low:.6g}, {high:.6g}]" for low, high in zip(bounds[:-1], bounds[1:])]
    return psi_table(np.searchsorted(cuts, expected_scores), np.searchsorted(cuts, actual_scores),
                     labels)


def column_stability(card: Scorecard, expected: Any, actual: Any) -> pd.DataFrame:
    """Per column and for the score: PSI, status and the characteristic analysis' points shift,
    the change of the column's mean points (sum over bins of share change times points)."""
    expected_bins, actual_bins = card.binner_.transform(expected), card.binner_.transform(actual)
    points = card.table()
    rows = []
    for j, name in enumerate(card.binner_.get_feature_names_out()):
        column = points[points["column"] == name]
        table = psi_table(expected_bins[:, j], actual_bins[:, j], list(column["bin"]))
        change = (table["actual_share"] - table["expected_share"]).to_numpy()[:-1]
        rows.append((name, table["psi"].iloc[-1], float(change @ column["points"].to_numpy())))
    score_psi = score_stability(card, expected, actual)["psi"].iloc[-1]
    shift = float(np.mean(card.score(actual)) - np.mean(card.score(expected)))
    frame = pd.DataFrame([*rows, (SCORE, score_psi, shift)],
                         columns=["column", "psi", "points_shift"])
    frame.insert(2, "status", [stability_status(psi) for psi in frame["psi"]])
    return frame


def stability_over_time(card: Scorecard, expected: Any, actual: pd.DataFrame, period: str
                        ) -> pd.DataFrame:
    """The PSI of the score and of every column for each period of ``actual`` (a DataFrame
    with a ``period`` column besides the scorecard's), one row per period in order."""
    if period not in actual.columns:
        raise KeyError(f"no period column {period!r} in the actual rows")
    features = list(card.binner_.get_feature_names_out())
    by_period = {
        key: column_stability(card, expected, rows[features]).set_index("column")["psi"]
        for key, rows in actual.groupby(period, sort=True)
    }
    return pd.DataFrame(by_period).T.rename_axis(period)[[SCORE, *features]]


def plot_stability(over_time: pd.DataFrame, ax: Any = None) -> Any:
    """PSI per period of the score and of every column, with the 0.1 and 0.25 thresholds as
    bands. Returns the axes."""
    ax = plot_axes(ax, "plot_stability", size=(7.5, 4.5))
    positions = np.arange(len(over_time))
    # A scorecard has tens of columns, more than a legend's colours tell apart: the score and the
    # columns that left the stable band in some period are named, the others drawn in grey.
    stable_named = False
    for name in over_time.columns:
        values = over_time[name].to_numpy()
        if name == SCORE:
            style = {"linewidth": 2.5, "color": "black", "label": str(name)}
        elif np.nanmax(values) >= STABLE_BELOW:
            style = {"alpha": 0.8, "label": str(name)}
        else:
            style = {"linewidth": 0.8, "color": "0.6", "alpha": 0.6,
                     "label": "_stable" if stable_named else "other columns, stable"}
            stable_named = True
        ax.plot(positions, values, marker="o", **style)
    top = max(float(np.nanmax(over_time.to_numpy())) * 1.1, 0.3)
    bands = ((0, STABLE_BELOW, "tab:green", "stable"),
             (STABLE_BELOW, SHIFT_ABOVE, "tab:orange", "some shift"),
             (SHIFT_ABOVE, top, "tab:red", "shift"))
    for low, high, color, status in bands:
        ax.axhspan(low, high, color=color, alpha=0.08)
        # Named at the band's foot, right inside the axes, where the periods' lines rarely are.
        ax.text(1.0, low, f"{status} ", transform=ax.get_yaxis_transform(), ha="right",
                va="bottom", color=color, fontsize="small")
    ax.set_ylim(0, top)
    ax.set_xticks(positions, [str(p) for p in over_time.index], rotation=30, ha="right")
    ax.set_xlabel(str(over_time.index.name))
    ax.set_ylabel("PSI against the fitting rows")
    ax.set_title("Population stability", loc="left")
    handles, labels = ax.get_legend_handles_labels()
    order = sorted(range(len(labels)), key=lambda k: labels[k] == "other columns, stable")
    ax.legend([handles[k] for k in order], [labels[k] for k in order], loc="upper left",
              bbox_to_anchor=(1.01, 1.0), frameon=False, fontsize="small")
    ax.figure.tight_layout()
    return ax
