"""The optimal merge of a column's fine bins: the contiguous merge with the largest divergence
(binary target) or the least within-bin squared error (continuous target) that meets the
constraints credit analysts set on bins, found exactly by the native ``OrvexTrees.optimal_merge``.
Parameter names are optbinning's."""

from __future__ import annotations

from numbers import Integral, Real
from typing import NamedTuple

import numpy as np
from numpy.typing import ArrayLike, NDArray

import OrvexTrees

from orvex._validation import Interval, StrOptions, validate_parameter_constraints
from orvex.binning.woe import SMOOTHING_WEIGHT

TRENDS = ("ascending", "descending", "concave", "convex", "peak", "valley", "auto",
          "auto_asc_desc")
DIVERGENCES = ("iv", "js", "hellinger", "triangular")


class OptimalCuts(NamedTuple):
    """The chosen merge of the fine bins, as ``optimal_cuts`` returns it.

    Parameters
    ----------
    cuts : ndarray of int64
        Where the merged bins start.
    objective : float
        The divergence or the within-bin squared error of the merge.
    monotonic_trend : str or None
        The trend the merge follows.

    Examples
    --------
    >>> from orvex.binning.optimal import optimal_cuts
    >>> result = optimal_cuts([[9, 1], [8, 2], [2, 8]], max_n_bins=2)
    >>> result.cuts.tolist(), result.monotonic_trend
    ([2], None)
    """

    cuts: NDArray[np.int64]
    """Ascending fine-bin indices c (1 <= c < n_fine_bins): a merged bin starts at fine bin c,
    so the cut lies on the boundary between fine bins c - 1 and c."""
    objective: float
    """The divergence of the merged bins (binary) or their within-bin squared error
    (continuous)."""
    monotonic_trend: str | None
    """The trend the merge follows: the one asked for, or the one "auto" or "auto_asc_desc"
    chose; None without a trend."""


MERGE_CONSTRAINTS = {
    "min_n_bins": [Interval(Integral, 1, None, closed="left"), None],
    "max_bin_size": [Interval(Real, 0, 1, closed="right"), None],
    "min_bin_n_event": [Interval(Real, 0, None, closed="left"), None],
    "min_bin_n_nonevent": [Interval(Real, 0, None, closed="left"), None],
    "monotonic_trend": [StrOptions(set(TRENDS)), None],
    "min_event_rate_diff": [Interval(Real, 0, None, closed="left")],
    "max_pvalue": [Interval(Real, 0, 1, closed="right"), None],
    "divergence": [StrOptions(set(DIVERGENCES))],
}
"""The constraints of the merge that optimal_cuts and the binner take alike."""

PARAMETER_CONSTRAINTS = {
    "statistics": ["array-like"],
    "target": [StrOptions({"binary", "continuous", "multiclass"})],
    "max_n_bins": [Interval(Integral, 1, None, closed="left"), None],
    "min_bin_size": [Interval(Real, 0, 1, closed="both"), None],
    **MERGE_CONSTRAINTS,
    "smoothing_weight": [Interval(Real, 0, None, closed="neither")],
}
"""What optimal_cuts accepts, in scikit-learn's terms: the same checks and messages as its
estimators' parameters."""


def optimal_cuts(
    statistics: ArrayLike,
    *,
    target: str = "binary",
    divergence: str = "iv",
    max_n_bins: int | None = None,
    min_n_bins: int | None = None,
    min_bin_size: float | None = None,
    max_bin_size: float | None = None,
    min_bin_n_event: float | None = None,
    min_bin_n_nonevent: float | None = None,
    monotonic_trend: str | None = None,
    min_event_rate_diff: float = 0.0,
    max_pvalue: float | None = None,
    smoothing_weight: float = SMOOTHING_WEIGHT,
) -> OptimalCuts:
    """The best contiguous merge of fine bins under binning constraints.

    The merge is exact: of every way to pool neighbouring fine bins (2**(n - 1) of them) it
    returns the best that meets all constraints, by dynamic programming in O(n^3) time for n
    fine bins (times the bin-count limit when one is set, twice for a peak or valley).

    Parameters
    ----------
    statistics : array-like of shape (n_fine_bins, n_columns)
        The fine bins in value order, at most 2048. Binary target: non-event weight, event
        weight. Continuous target: weight, weighted sum and weighted sum of squares of the
        target. Multiclass target: the weight of each of at least 3 classes. Weights are counts
        when every sample weighs one.
    target : {"binary", "continuous", "multiclass"}, default="binary"
        The kind of target the statistics describe. A multiclass merge maximises the sum over
        classes of the divergence of each class against the rest, every bin holding every
        class; it takes no trend, rate difference, p-value or event counts.
    divergence : {"iv", "js", "hellinger", "triangular"}, default="iv"
        What a binary merge maximises, summed over bins from each bin's shares p of all
        non-events and q of all events: information value (p - q) ln(p / q), Jensen-Shannon
        (p ln(2p / (p + q)) + q ln(2q / (p + q))) / 2, Hellinger (sqrt(p) - sqrt(q))^2 / 2 or
        triangular (p - q)^2 / (p + q). Ignored for a continuous target, whose merge minimises
        the within-bin squared error.
    max_n_bins, min_n_bins : int, default=None
        Limits on the number of merged bins.
    min_bin_size, max_bin_size : float in [0, 1], default=None
        Limits on every bin's share of the total weight.
    min_bin_n_event, min_bin_n_nonevent : float, default=None
        Least event and non-event weight of every bin (binary target).
    monotonic_trend : str, default=None
        The event rate (or mean) over the bins, left to right: "ascending" and "descending"
        strictly; "peak" strictly rises then strictly falls and "valley" the mirror (either part
        may be empty); "concave" and "convex" have non-increasing and non-decreasing steps
        between neighbours; "auto" is the best of ascending, descending, peak and valley, and
        "auto_asc_desc" of ascending and descending (ties go to fewer bins, then the earlier in
        these lists). None: no trend.
    min_event_rate_diff : float, default=0
        Least absolute difference of event rate (or mean) between neighbouring bins.
    max_pvalue : float in (0, 1], default=None
        Largest p-value of the test between two neighbouring bins. Binary target: Pearson's
        chi-square test (no continuity correction) of the 2x2 table of their non-event and event
        weights. Continuous target: the two-sided z-test of their means, each mean's variance
        the bin's weighted variance over its weight (weights read as counts), the normal
        approximation of Welch's t-test.
    smoothing_weight : float > 0, default=0.5
        The weight that stands in for a class a bin lacks (and for a class total below it) in
        the bin's weight of evidence, in the unit of the statistics: the information value of
        a pure bin stays finite, as the binner's WoE does, so a column whose classes part
        perfectly keeps its split.

    Returns
    -------
    OptimalCuts
        cuts, objective and the trend followed.

    Raises
    ------
    ValueError
        When no merge meets the constraints (the message names the constraint whose removal
        alone would allow one, or all of them), or for statistics that are not finite,
        non-negative weights with every class present in some fine bin. A single bin is
        returned only when it is the best merge that meets the constraints, never as a
        fallback.

    Notes
    -----
    Every bin must have a positive weight; a binary or multiclass bin may lack a class. Among merges with equal objective the one with
    fewer bins wins, then the one with the lexicographically smallest cuts.

    Examples
    --------
    Four fine bins whose event rate rises, dips and rises again; an ascending trend merges the
    dip into its neighbour:

    >>> from orvex.binning.optimal import optimal_cuts
    >>> fine = [[90, 10], [70, 30], [80, 20], [40, 60]]
    >>> optimal_cuts(fine).cuts.tolist()
    [1, 2, 3]
    >>> ascending = optimal_cuts(fine, monotonic_trend="ascending")
    >>> ascending.cuts.tolist(), round(ascending.objective, 4)
    ([1, 3], 0.7987)
    >>> optimal_cuts([[3, 1, 5], [2, 4, 10]], target="continuous").cuts.tolist()
    [1]
    """
    validate_parameter_constraints(PARAMETER_CONSTRAINTS, dict(locals()), "optimal_cuts")
    cuts, objective, trend = OrvexTrees.optimal_merge(
        np.asarray(statistics, dtype=np.float64),
        target,
        divergence=divergence,
        min_n_bins=1 if min_n_bins is None else min_n_bins,
        max_n_bins=max_n_bins,
        min_bin_size=0.0 if min_bin_size is None else min_bin_size,
        max_bin_size=1.0 if max_bin_size is None else max_bin_size,
        min_bin_n_event=0.0 if min_bin_n_event is None else min_bin_n_event,
        min_bin_n_nonevent=0.0 if min_bin_n_nonevent is None else min_bin_n_nonevent,
        monotonic_trend="none" if monotonic_trend is None else monotonic_trend,
        min_event_rate_diff=min_event_rate_diff,
        max_pvalue=max_pvalue,
        smoothing_weight=smoothing_weight,
    )
    return OptimalCuts(cuts, objective, None if trend == "none" else trend)
