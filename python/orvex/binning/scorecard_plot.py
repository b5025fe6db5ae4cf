"""The points table of a scorecard as a picture: one bar per bin, grouped by column."""

from typing import Any

import numpy as np

from orvex.binning.performance_plots import plot_axes
from orvex.binning.scorecard import Scorecard

# Vertical room of one bar and of the gap that heads each column's group, in inches.
_BAR_INCHES = 0.24
_GAP_BARS = 1.5
# Bin labels of categorical columns can list many categories: beyond this many characters the
# label is cut, so the bars keep most of the figure's width.
_LABEL_CHARACTERS = 40


def plot_points(card: Scorecard, columns: Any = None, ax: Any = None) -> Any:
    """Draw the points of every bin of the chosen columns and return the axes.

    Columns are drawn in the scorecard's order (or the order of `columns`), each as a group of
    horizontal bars headed by its name, so a reviewer reads the picture top down as the points
    table is printed. A column's best bin is drawn in green and its worst in red: the gap
    between them is the most that column can move a score.

    Parameters
    ----------
    card : Scorecard
        A fitted scorecard.
    columns : list of str or int, optional
        The columns to draw, by name or position, in this order; all columns when None.
    ax : matplotlib.axes.Axes, optional
        The axes to draw on; a new figure sized to the number of bars when None.

    Returns
    -------
    matplotlib.axes.Axes
        The axes drawn on: one bar per bin, whose width is the bin's points.

    Raises
    ------
    ValueError
        If a column is not one of the scorecard's.
    ImportError
        If matplotlib is not installed.

    Examples
    --------
    >>> import matplotlib
    >>> matplotlib.use("Agg")
    >>> import numpy as np, pandas as pd
    >>> from orvex.binning import Scorecard, SupervisedBinner, plot_points
    >>> rng = np.random.default_rng(0)
    >>> X = pd.DataFrame({"age": rng.uniform(20, 70, 500), "debt": rng.uniform(0, 1, 500)})
    >>> y = (rng.random(500) < 0.1 + 0.3 * X["debt"]).astype(int)
    >>> card = Scorecard(SupervisedBinner(max_n_bins=3)).fit(X, y)
    >>> ax = plot_points(card, columns=["debt"])
    >>> len(ax.patches) == len(card.table().query("column == 'debt'"))
    True
    """
    table = card.table()
    names = list(dict.fromkeys(table["column"]))
    chosen = names if columns is None else [_column_name(names, c) for c in columns]
    groups = [table[table["column"] == name] for name in chosen]
    n_rows = sum(len(group) for group in groups) + _GAP_BARS * len(groups)
    ax = plot_axes(ax, "plot_points", size=(8.0, 0.8 + _BAR_INCHES * n_rows))
    ticks: list[float] = []
    labels: list[str] = []
    headings: list[int] = []
    top = 0.0
    for name, group in zip(chosen, groups):
        headings.append(len(ticks))
        ticks.append(top + _GAP_BARS - 1.0)
        labels.append(_shortened(name))
        positions = top + _GAP_BARS + np.arange(len(group))
        points = group["points"].to_numpy(dtype=np.float64)
        ax.barh(positions, points, color=_colours(points), height=0.8)
        for position, value in zip(positions, points):
            ax.text(value, position, f" {value:.0f}", va="center", fontsize=8)
        ticks.extend(float(position) for position in positions)
        labels.extend(_shortened(str(label)) for label in group["bin"])
        top = float(positions[-1]) + 1.0
    ax.set_yticks(ticks, labels, fontsize=8)
    for k in headings:
        ax.get_yticklabels()[k].set_fontweight("bold")
        ax.yaxis.get_major_ticks()[k].tick1line.set_visible(False)
    ax.set_ylim(top, -0.2)
    ax.set_xlabel("points")
    ax.set_title("Scorecard points per bin", loc="left")
    ax.figure.tight_layout()
    return ax


def _column_name(names: list[str], column: Any) -> str:
    if isinstance(column, (int, np.integer)) and not isinstance(column, bool):
        if not 0 <= column < len(names):
            raise ValueError(f"column {column} is out of range for {len(names)} columns")
        return names[int(column)]
    if column not in names:
        raise ValueError(f"the scorecard has no column {column!r}")
    return str(column)


def _shortened(label: str) -> str:
    if len(label) <= _LABEL_CHARACTERS:
        return label
    return label[: _LABEL_CHARACTERS - 1] + "\u2026"


def _colours(points: np.ndarray) -> list[str]:
    colours = ["tab:blue"] * len(points)
    if len(points) > 1 and points.max() > points.min():
        colours[int(np.argmax(points))] = "tab:green"
        colours[int(np.argmin(points))] = "tab:red"
    return colours
