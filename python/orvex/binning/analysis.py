"""How well the bins of one column separate a binary target, in the numbers credit analysts
compare columns by: IV, Gini, KS, concentration (HHI), Jensen-Shannon divergence, the
significance of the difference between neighbouring bins, and a quality score that sums them up.
"""

import math
from dataclasses import dataclass

import numpy as np

from orvex._docstrings import BINNING_EXAMPLE, fill_doc
from orvex.binning.column import ColumnBins
from orvex.binning.statistics import BinStatistics
from orvex.binning.woe import weight_of_evidence

#: Neighbouring bins whose chi-square p-value reaches this level are not told apart.
SIGNIFICANCE_LEVEL = 0.05
#: The IV at which the IV part of the quality score reaches 1 - 1/e (a "medium" column).
QUALITY_IV_SCALE = 0.1


@dataclass(frozen=True)
@fill_doc(binning_example=BINNING_EXAMPLE)
class ColumnAnalysis:
    """The statistics of one column's bins, as ``SupervisedBinner.analysis`` gives them.

    Those of the event (all but ``hhi``) are NaN for targets that are not binary;
    ``neighbour_p_values`` then is empty.

    Parameters
    ----------
    iv : float
        Information value.
    gini : float
        2 AUC - 1 of the bins' event rates taken as a score.
    ks : float
        Largest gap between the cumulative shares of events and non-events.
    hhi : float
        Sum of the squared weight shares of the bins (1/n for n equal bins).
    js : float
        Jensen-Shannon divergence (natural log) between the events' and non-events' shares.
    quality : float
        The quality score in [0, 1) of the README's formula.
    neighbour_p_values : ndarray
        Pearson's chi-square p-value of every two neighbouring regular bins.

    Examples
    --------
    {binning_example}
    >>> analysis = SupervisedBinner().fit(x, y).analysis(0)
    >>> round(analysis.ks, 2), round(analysis.hhi, 2)
    (0.6, 0.5)
    """

    iv: float
    gini: float
    ks: float
    hhi: float
    js: float
    quality: float
    neighbour_p_values: np.ndarray


def shares(weights: np.ndarray) -> np.ndarray:
    total = weights.sum()
    return weights / total if total > 0 else np.zeros_like(weights, dtype=np.float64)


def js_contributions(class_weight: np.ndarray) -> np.ndarray:
    """Each bin's term of the Jensen-Shannon divergence (natural log) between the distributions
    of the non-events and the events over the bins; the terms add up to at most ln 2."""
    non_event, event = shares(class_weight[:, 0]), shares(class_weight[:, 1])
    middle = (non_event + event) / 2
    with np.errstate(divide="ignore", invalid="ignore"):
        terms = [np.where(p > 0, p * np.log(p / middle), 0.0) for p in (non_event, event)]
    return np.asarray((terms[0] + terms[1]) / 2)


def column_analysis(bins: ColumnBins, binary: bool) -> ColumnAnalysis:
    """The statistics of a fitted column's bins; those of the event only for a binary target."""
    statistics = bins.statistics
    assert statistics is not None
    hhi = float((shares(statistics.weight) ** 2).sum())
    if not binary:
        return ColumnAnalysis(np.nan, np.nan, np.nan, hhi, np.nan, np.nan, np.empty(0))
    assert statistics.class_weight is not None
    class_weight = statistics.class_weight
    iv = float(weight_of_evidence(class_weight)[1].sum())
    gini, ks = _gini_and_ks(class_weight)
    p_values = neighbour_p_values(_as_frequencies(statistics)[:bins.n_regular])
    quality = _quality(iv, statistics.weight, p_values)
    return ColumnAnalysis(iv, gini, ks, hhi, float(js_contributions(class_weight).sum()), quality,
                          p_values)


def _as_frequencies(statistics: BinStatistics) -> np.ndarray:
    """The class weights scaled to add up to the sample count: the chi-square test reads them as
    frequencies, and so a uniform weight, of whatever size, tests as no weights do."""
    assert statistics.class_weight is not None
    total = statistics.weight.sum()
    if total <= 0:
        return np.zeros_like(statistics.class_weight)
    return np.asarray(statistics.class_weight / total * statistics.count.sum())


def _gini_and_ks(class_weight: np.ndarray) -> tuple[float, float]:
    """Gini (2 AUC - 1) and KS (largest gap between the cumulative event and non-event shares)
    of the bins' event rates taken as a score: the ROC curve runs over the bins from the riskiest
    down, and bins of one event rate are one step of it, as tied scores are."""
    # A target of one class has no ROC curve: neither statistic says anything there.
    if class_weight[:, 0].sum() <= 0 or class_weight[:, 1].sum() <= 0:
        return np.nan, np.nan
    weight = class_weight.sum(axis=1)
    present = weight > 0
    rates = class_weight[present, 1] / weight[present]
    order = np.argsort(-rates, kind="stable")
    steps = np.unique(-rates[order], return_index=True)[1]
    non_event = np.add.reduceat(shares(class_weight[present, 0])[order], steps)
    event = np.add.reduceat(shares(class_weight[present, 1])[order], steps)
    false_positive = np.concatenate([[0.0], np.cumsum(non_event)])
    true_positive = np.concatenate([[0.0], np.cumsum(event)])
    auc = float(np.sum(np.diff(false_positive) * (true_positive[1:] + true_positive[:-1]) / 2))
    return 2 * auc - 1, float(np.max(true_positive - false_positive))


def neighbour_p_values(class_weight: np.ndarray) -> np.ndarray:
    """Pearson's chi-square p-value (one degree of freedom, no continuity correction) of the 2x2
    table of (non-event, event) frequencies of every two neighbouring bins; 1 where a row or
    column of the table is empty, as nothing tells such bins apart."""
    p_values = np.ones(max(len(class_weight) - 1, 0))
    for k in range(len(p_values)):
        table = class_weight[k:k + 2]
        rows, columns, total = table.sum(axis=1), table.sum(axis=0), table.sum()
        if (rows <= 0).any() or (columns <= 0).any():
            continue
        expected = np.outer(rows, columns) / total
        statistic = float(((table - expected) ** 2 / expected).sum())
        p_values[k] = math.erfc(math.sqrt(statistic / 2))
    return p_values


def _quality(iv: float, weight: np.ndarray, p_values: np.ndarray) -> float:
    """quality = (1 - exp(-IV / 0.1)) * sqrt(1 - normalized HHI) * (1 - share of insignificant
    neighbours / 2), in [0, 1).

    The IV part saturates, so a column does not win by IV alone; the concentration part is 1
    for bins of equal weight and 0 when one bin holds everything (HHI normalized over the bins
    that hold weight); each pair of neighbouring bins the chi-square test cannot tell apart at
    the 5% level takes away up to half of the score, as the cut between them is noise.
    """
    held = shares(weight[weight > 0])
    if len(held) < 2:
        return 0.0
    floor = 1 / len(held)
    concentration = ((held**2).sum() - floor) / (1 - floor)
    insignificant = float(np.mean(p_values >= SIGNIFICANCE_LEVEL)) if len(p_values) else 0.0
    return float((1 - math.exp(-iv / QUALITY_IV_SCALE)) * math.sqrt(max(1 - concentration, 0.0))
                 * (1 - insignificant / 2))
