"""Pictures of a score's performance: the CAP, ROC and KS curves, each on one axes."""

from typing import Any

import numpy as np
from sklearn.metrics import roc_curve

from orvex._docstrings import (
    HIGHER_IS_BETTER_PARAMETER,
    NEW_FIGURE_AXES,
    SCORE_PARAMETERS,
    fill_doc,
)
from orvex.binning.performance import cap_curve, ks_curve, score_performance


def plot_axes(ax: Any, function: str, size: tuple[float, float] = (5.5, 5.0)) -> Any:
    """``ax``, or the axes of a new figure of that size; says what to install where matplotlib
    is missing."""
    if ax is not None:
        return ax
    try:
        import matplotlib.pyplot as plt
    except ImportError as error:
        raise ImportError(
            f"{function} needs matplotlib; install it with: pip install 'orvex[plot]'"
        ) from error
    return plt.subplots(figsize=size)[1]


def _sections(*parameters: str) -> str:
    """The docstring text that the pictures of a score share, from the matplotlib note to the
    first lines of the example: the parameters before ``ax``, then ``ax`` and the return value."""
    return "\n".join([
        'Needs matplotlib: ``pip install "orvex[plot]"``.', "",
        "Parameters", "----------", *(piece.strip("\n") for piece in parameters),
        NEW_FIGURE_AXES.strip("\n"), "",
        "See Also", "--------", "score_performance : The same figures as numbers.", "",
        "Examples", "--------", ">>> import matplotlib", '>>> matplotlib.use("Agg")',
    ])


@fill_doc(sections=_sections(SCORE_PARAMETERS, HIGHER_IS_BETTER_PARAMETER))
def plot_cap(y: Any, score: Any, sample_weight: Any = None, higher_is_better: bool = True,
             ax: Any = None) -> Any:
    """Draw the cumulative accuracy profile of a score.

    Rows are taken from the riskiest score on: the curve gives the share of the bads found
    against the share of the population taken, beside a random and a perfect score; the title
    gives the accuracy ratio (Gini).

    {sections}
    >>> from orvex.binning import plot_cap
    >>> ax = plot_cap([0, 0, 1, 0, 1, 1], [650, 610, 600, 580, 540, 500])
    >>> ax.get_title(loc="left")
    'CAP: accuracy ratio (Gini) 0.778'
    """
    ax = plot_axes(ax, "plot_cap")
    population, bads = cap_curve(y, score, sample_weight, higher_is_better)
    performance = score_performance(y, score, sample_weight, higher_is_better)
    bad_share = _bad_share(y, sample_weight)
    ax.plot(population, bads, color="tab:blue", label="score")
    ax.plot([0, bad_share, 1], [0, 1, 1], color="tab:green", linestyle=":", label="perfect")
    ax.plot([0, 1], [0, 1], color="tab:gray", linestyle="--", label="random")
    _finish(ax, "share of the population, riskiest first", "share of the bads",
            f"CAP: accuracy ratio (Gini) {performance.gini:.3f}")
    return ax


@fill_doc(sections=_sections(SCORE_PARAMETERS, HIGHER_IS_BETTER_PARAMETER))
def plot_roc(y: Any, score: Any, sample_weight: Any = None, higher_is_better: bool = True,
             ax: Any = None) -> Any:
    """Draw the ROC curve of a score at flagging the bads.

    The curve runs over the share of goods flagged against the share of bads flagged, beside a
    random score's diagonal; the title gives the AUC and the Gini.

    {sections}
    >>> from orvex.binning import plot_roc
    >>> ax = plot_roc([0, 0, 1, 0, 1, 1], [650, 610, 600, 580, 540, 500])
    >>> ax.get_title(loc="left")
    'ROC: AUC 0.889, Gini 0.778'
    """
    ax = plot_axes(ax, "plot_roc")
    values = np.asarray(score, dtype=np.float64)
    false_alarms, hits, _ = roc_curve(np.asarray(y).astype(int),
                                      -values if higher_is_better else values,
                                      sample_weight=sample_weight)
    performance = score_performance(y, score, sample_weight, higher_is_better)
    ax.plot(false_alarms, hits, color="tab:blue", label="score")
    ax.plot([0, 1], [0, 1], color="tab:gray", linestyle="--", label="random")
    _finish(ax, "share of the goods flagged", "share of the bads flagged",
            f"ROC: AUC {performance.auc:.3f}, Gini {performance.gini:.3f}")
    return ax


@fill_doc(sections=_sections(SCORE_PARAMETERS))
def plot_ks(y: Any, score: Any, sample_weight: Any = None, ax: Any = None) -> Any:
    """Draw the cumulative shares of bads and goods along a score.

    The Kolmogorov-Smirnov gap between the two steps is marked where it is widest.

    {sections}
    >>> from orvex.binning import plot_ks
    >>> ax = plot_ks([0, 0, 1, 0, 1, 1], [650, 610, 600, 580, 540, 500])
    >>> ax.get_title(loc="left")
    'KS 0.667 at score 600'
    """
    ax = plot_axes(ax, "plot_ks")
    curve = ks_curve(y, score, sample_weight)
    performance = score_performance(y, score, sample_weight)
    ax.step(curve.scores, curve.bad_share, where="post", color="tab:red", label="bads")
    ax.step(curve.scores, curve.good_share, where="post", color="tab:blue", label="goods")
    at = int(np.searchsorted(curve.scores, performance.ks_score))
    ax.vlines(performance.ks_score, curve.good_share[at], curve.bad_share[at], color="black",
              linestyle="--", label=f"KS {performance.ks:.3f}")
    _finish(ax, "score", "cumulative share",
            f"KS {performance.ks:.3f} at score {performance.ks_score:.6g}", square=False)
    return ax


def _bad_share(y: Any, sample_weight: Any = None) -> float:
    events = np.asarray(y).astype(bool)
    weights = np.ones(len(events)) if sample_weight is None else np.asarray(sample_weight)
    return float(np.sum(weights * events) / np.sum(weights))


def _finish(ax: Any, xlabel: str, ylabel: str, title: str, square: bool = True) -> None:
    ax.set_xlabel(xlabel)
    ax.set_ylabel(ylabel)
    ax.set_title(title, loc="left")
    ax.set_ylim(0, 1.02)
    if square:
        ax.set_xlim(0, 1)
        ax.set_aspect("equal")
    ax.grid(alpha=0.3)
    ax.legend(loc="lower right", frameon=False)
    ax.figure.tight_layout()
