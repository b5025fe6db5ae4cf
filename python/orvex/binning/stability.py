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

from orvex._docstrings import FITTED_SCORECARD_EXAMPLE, NEW_FIGURE_AXES, fill_doc
from orvex.binning.performance_plots import plot_axes
from orvex.binning.scorecard import Scorecard

STABLE_BELOW = 0.1
SHIFT_ABOVE = 0.25
SCORE = "score"

_CARD_PARAMETER = """
card : Scorecard
    The fitted scorecard.
"""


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


@fill_doc(card_parameter=_CARD_PARAMETER, fitted_scorecard_example=FITTED_SCORECARD_EXAMPLE)
def score_stability(card: Scorecard, expected: Any, actual: Any, n_bins: int = 10
                    ) -> pd.DataFrame:
    """Tabulate the population stability index (PSI) of a scorecard's score.

    The score is binned at the quantiles of the expected rows' scores (deciles by default; ties
    may leave fewer bins), and each bin adds (actual share - expected share) * ln(actual share /
    expected share) to the PSI. A PSI below 0.1 reads as stable, 0.1 to 0.25 as some shift and
    above 0.25 as a shift.

    Parameters
    ----------
    {card_parameter}
    expected : DataFrame or array-like
        The rows the score is compared against, usually those it was fitted on.
    actual : DataFrame or array-like
        The rows to compare, with the same columns.
    n_bins : int, default=10
        The number of quantile bins of the expected scores.

    Returns
    -------
    DataFrame
        Per bin and a totals row: ``bin``, the ``expected`` and ``actual`` counts, their shares
        ``expected_share`` and ``actual_share``, and ``psi`` (the totals row holds the PSI).

    See Also
    --------
    column_stability : The PSI of every column and of the score.

    Examples
    --------
    {fitted_scorecard_example}
    >>> expected, actual = X.iloc[:250], X.iloc[250:]
    >>> from orvex.binning import score_stability
    >>> score_stability(card, expected, actual, n_bins=4).round(4)
                bin  expected  actual  expected_share  actual_share     psi
    0   (-inf, 498]      83.0    73.0           0.332         0.292  0.0051
    1  (498, 512.5]      42.0    42.0           0.168         0.168  0.0000
    2  (512.5, 595]      86.0   102.0           0.344         0.408  0.0109
    3    (595, inf]      39.0    33.0           0.156         0.132  0.0040
    4        Totals     250.0   250.0           1.000         1.000  0.0201
    """
    expected_scores, actual_scores = card.score(expected), card.score(actual)
    cuts = np.unique(np.quantile(expected_scores, np.linspace(0, 1, n_bins + 1)[1:-1]))
    bounds = [-np.inf, *cuts, np.inf]
    labels = [f"({low:.6g}, {high:.6g}]" for low, high in zip(bounds[:-1], bounds[1:])]
    return psi_table(np.searchsorted(cuts, expected_scores), np.searchsorted(cuts, actual_scores),
                     labels)


@fill_doc(card_parameter=_CARD_PARAMETER, fitted_scorecard_example=FITTED_SCORECARD_EXAMPLE)
def column_stability(card: Scorecard, expected: Any, actual: Any) -> pd.DataFrame:
    """Measure how far every column and the score of a scorecard have shifted.

    Each column's PSI is taken over its bins, the score's over the deciles of `score_stability`.
    The points shift is the characteristic analysis: the change of the column's mean points,
    the sum over its bins of the change of share times the bin's points (for the score, the
    change of the mean score).

    Parameters
    ----------
    {card_parameter}
    expected : DataFrame or array-like
        The rows the columns are compared against, usually those the scorecard was fitted on.
    actual : DataFrame or array-like
        The rows to compare, with the same columns.

    Returns
    -------
    DataFrame
        One row per column and a last row ``score``: ``column``, ``psi``, ``status`` ("stable",
        "some shift" or "shift") and ``points_shift``.

    See Also
    --------
    score_stability : The PSI table of the score alone.
    stability_over_time : The PSI for each period of the actual rows.

    Examples
    --------
    {fitted_scorecard_example}
    >>> expected, actual = X.iloc[:250], X.iloc[250:]
    >>> from orvex.binning import column_stability
    >>> column_stability(card, expected, actual).round(4)
            column     psi      status  points_shift
    0  utilisation  0.0279      stable        -0.524
    1          age  0.0521      stable         1.536
    2        score  0.1140  some shift         1.012
    """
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


@fill_doc(card_parameter=_CARD_PARAMETER, fitted_scorecard_example=FITTED_SCORECARD_EXAMPLE)
def stability_over_time(card: Scorecard, expected: Any, actual: pd.DataFrame, period: str
                        ) -> pd.DataFrame:
    """Give the PSI of the score and of every column for each period.

    Parameters
    ----------
    {card_parameter}
    expected : DataFrame or array-like
        The rows every period is compared against, usually those the scorecard was fitted on.
    actual : DataFrame
        The rows to compare: the scorecard's columns and a column naming each row's period.
    period : str
        The name of the period column of ``actual``.

    Returns
    -------
    DataFrame
        One row per period, in sorted order, indexed by the period; the columns are ``score``
        and then the scorecard's columns, each holding its PSI in that period.

    Raises
    ------
    KeyError
        When ``actual`` has no column ``period``.

    See Also
    --------
    plot_stability : Draws this table.
    column_stability : The same figures for one set of rows.

    Examples
    --------
    In the second quarter the utilisation halves, and its PSI and the score's jump past 0.25:

    {fitted_scorecard_example}
    >>> expected, actual = X.iloc[:250], X.iloc[250:]
    >>> from orvex.binning import stability_over_time
    >>> later = actual.assign(quarter=np.repeat(["2026Q1", "2026Q2"], 125))
    >>> later.loc[later["quarter"] == "2026Q2", "utilisation"] *= 0.5
    >>> stability_over_time(card, expected, later, "quarter").round(4)
    column    score  utilisation     age
    quarter                             
    2026Q1   0.0958       0.0184  0.0589
    2026Q2   1.6606       2.4794  0.0708
    """
    if period not in actual.columns:
        raise KeyError(f"no period column {period!r} in the actual rows")
    features = list(card.binner_.get_feature_names_out())
    by_period = {
        key: column_stability(card, expected, rows[features]).set_index("column")["psi"]
        for key, rows in actual.groupby(period, sort=True)
    }
    return pd.DataFrame(by_period).T.rename_axis(period)[[SCORE, *features]]


@fill_doc(new_figure_axes=NEW_FIGURE_AXES)
def plot_stability(over_time: pd.DataFrame, ax: Any = None) -> Any:
    """Draw the PSI of the score and of every column, period by period.

    The score is drawn in black; the columns that left the stable band in some period are named
    in the legend, and the others drawn in grey. Bands mark the stable (below 0.1), some shift
    (0.1 to 0.25) and shift (above 0.25) readings. Needs matplotlib:
    ``pip install "orvex[plot]"``.

    Parameters
    ----------
    over_time : DataFrame
        The table of `stability_over_time`.
    {new_figure_axes}

    See Also
    --------
    stability_over_time : Makes the table.

    Examples
    --------
    >>> import matplotlib
    >>> matplotlib.use("Agg")
    >>> import pandas as pd
    >>> from orvex.binning import plot_stability
    >>> over_time = pd.DataFrame({"score": [0.02, 0.31], "age": [0.01, 0.05]},
    ...                          index=pd.Index(["2026Q1", "2026Q2"], name="quarter"))
    >>> ax = plot_stability(over_time)
    >>> ax.get_title(loc="left"), [text.get_text() for text in ax.get_legend().get_texts()]
    ('Population stability', ['score', 'other columns, stable'])
    """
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
