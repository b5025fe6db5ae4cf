"""How well a score separates the events (bads) from the non-events (goods): AUC, Gini, the
Kolmogorov-Smirnov statistic and the curves behind them."""

from dataclasses import dataclass
from typing import Any

import numpy as np
from sklearn.metrics import roc_auc_score

from orvex._docstrings import HIGHER_IS_BETTER_PARAMETER, SCORE_PARAMETERS, fill_doc


@dataclass(frozen=True)
class Performance:
    """AUC and Gini (= 2 AUC - 1, the CAP's accuracy ratio) of the score at ranking the bads as
    riskier, the KS statistic and the score at which it occurs."""

    auc: float
    gini: float
    ks: float
    ks_score: float


@dataclass(frozen=True)
class KSCurve:
    """At every distinct score t: the share of the bads and of the goods scoring at most t."""

    scores: np.ndarray
    bad_share: np.ndarray
    good_share: np.ndarray


@fill_doc(score_parameters=SCORE_PARAMETERS, higher_is_better=HIGHER_IS_BETTER_PARAMETER)
def score_performance(y: Any, score: Any, sample_weight: Any = None,
                      higher_is_better: bool = True) -> Performance:
    """Measure how well a score separates the bads from the goods.

    The AUC is the chance that a random bad scores as riskier than a random good, the Gini
    (= 2 AUC - 1) is the accuracy ratio of the cumulative accuracy profile, and the
    Kolmogorov-Smirnov statistic is the widest gap between the cumulative shares of bads and
    goods along the score.

    Parameters
    ----------
    {score_parameters}
    {higher_is_better}

    Returns
    -------
    Performance
        A frozen dataclass of four floats: ``auc``, ``gini``, ``ks`` and ``ks_score``, the
        score at which the KS gap is widest.

    See Also
    --------
    plot_roc, plot_ks, plot_cap : The curves behind these figures.

    Examples
    --------
    >>> from orvex.binning import score_performance
    >>> performance = score_performance([0, 0, 1, 0, 1, 1], [650, 610, 600, 580, 540, 500])
    >>> round(performance.auc, 3), round(performance.gini, 3), round(performance.ks, 3)
    (0.889, 0.778, 0.667)
    >>> performance.ks_score
    600.0
    """
    events, score, weights = _checked(y, score, sample_weight)
    risk = -score if higher_is_better else score
    auc = float(roc_auc_score(events, risk, sample_weight=weights))
    curve = ks_curve(events, score, weights)
    gaps = np.abs(curve.bad_share - curve.good_share)
    best = int(np.argmax(gaps))
    return Performance(auc, 2 * auc - 1, float(gaps[best]), float(curve.scores[best]))


def ks_curve(y: Any, score: Any, sample_weight: Any = None) -> KSCurve:
    """The cumulative shares of bads and goods along the score, the KS statistic being their
    widest gap."""
    events, score, weights = _checked(y, score, sample_weight)
    order = np.argsort(score, kind="stable")
    ordered = score[order]
    last_of_each = np.r_[ordered[1:] != ordered[:-1], True]
    bad = np.cumsum(weights[order] * events[order])[last_of_each]
    good = np.cumsum(weights[order] * ~events[order])[last_of_each]
    return KSCurve(ordered[last_of_each], bad / bad[-1], good / good[-1])


def cap_curve(y: Any, score: Any, sample_weight: Any = None,
              higher_is_better: bool = True) -> tuple[np.ndarray, np.ndarray]:
    """The cumulative accuracy profile: rows taken from the riskiest score on, the share of the
    population taken (x) and of the bads among them (y), from (0, 0) to (1, 1). Rows of one
    score are taken together."""
    events, score, weights = _checked(y, score, sample_weight)
    curve = ks_curve(events, score if higher_is_better else -score, weights)
    bad_total = float(np.sum(weights * events))
    good_total = float(np.sum(weights * ~events))
    population = (curve.bad_share * bad_total + curve.good_share * good_total) / (
        bad_total + good_total)
    return np.r_[0.0, population], np.r_[0.0, curve.bad_share]


def _checked(y: Any, score: Any, sample_weight: Any) -> tuple[np.ndarray, np.ndarray, np.ndarray]:
    labels = np.asarray(y)
    values = np.asarray(score, dtype=np.float64).reshape(-1)
    if labels.shape != values.shape:
        raise ValueError(f"y and score need one value per row; got {labels.shape} and "
                         f"{values.shape}")
    if not np.all(np.isfinite(values)):
        raise ValueError("score holds NaN or infinite values")
    if not np.all(np.isin(labels, (0, 1))):
        raise ValueError("y must be binary: 0 (good) and 1 (bad), or False and True")
    events = labels.astype(bool)
    weights = (np.ones(len(values)) if sample_weight is None
               else np.asarray(sample_weight, dtype=np.float64).reshape(-1))
    if weights.shape != values.shape or np.any(weights < 0):
        raise ValueError("sample_weight needs one non-negative weight per row")
    if not (np.sum(weights * events) > 0 and np.sum(weights * ~events) > 0):
        raise ValueError("y needs both goods and bads of positive weight")
    return events, values, weights
