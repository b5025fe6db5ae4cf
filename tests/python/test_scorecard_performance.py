"""AUC, Gini and KS of a score against brute force over pairs and thresholds, the CAP's accuracy
ratio against the Gini, weights as repetitions, and the three plots."""

import matplotlib
import matplotlib.pyplot as plt
import numpy as np
import pytest

from orvex.binning import plot_cap, plot_ks, plot_roc, score_performance
from orvex.binning.performance import cap_curve

matplotlib.use("Agg")


def scored_rows(n=400, seed=0):
    """A rounded score (many ties) that is higher for goods, and a binary target."""
    rng = np.random.default_rng(seed)
    y = (rng.random(n) < 0.3).astype(int)
    score = np.round(rng.normal(500, 40, n) - 45 * y, -1)
    return y, score


def brute_force(y, score):
    bads, goods = score[y == 1], score[y == 0]
    # A good scoring above a bad is a pair ranked right; a tie counts half.
    auc = np.mean((goods[:, None] > bads[None, :]) + 0.5 * (goods[:, None] == bads[None, :]))
    gaps = {t: abs(np.mean(bads <= t) - np.mean(goods <= t)) for t in np.unique(score)}
    ks_score = max(gaps, key=gaps.get)
    return auc, gaps[ks_score], ks_score


def test_measures_match_brute_force_and_the_cap():
    y, score = scored_rows()
    auc, ks, ks_score = brute_force(y, score)
    performance = score_performance(y, score)
    assert performance.auc == pytest.approx(auc, abs=1e-12)
    assert performance.gini == pytest.approx(2 * auc - 1, abs=1e-12)
    assert (performance.ks, performance.ks_score) == (pytest.approx(ks, abs=1e-12), ks_score)
    # The accuracy ratio: the CAP's area above the diagonal over the perfect score's.
    population, bads = cap_curve(y, score)
    area = np.sum(np.diff(population) * (bads[1:] + bads[:-1]) / 2)
    accuracy_ratio = (area - 0.5) / (0.5 * (1 - y.mean()))
    assert accuracy_ratio == pytest.approx(performance.gini, abs=1e-12)


def test_weights_count_as_repetitions_and_orientation_can_flip():
    y, score = scored_rows(200, seed=1)
    weights = np.random.default_rng(2).integers(0, 4, len(y))
    repeated = score_performance(np.repeat(y, weights), np.repeat(score, weights))
    weighted = score_performance(y, score, sample_weight=weights)
    assert weighted.auc == pytest.approx(repeated.auc, abs=1e-12)
    assert weighted.ks == pytest.approx(repeated.ks, abs=1e-12)
    # A probability of the event ranks the other way round.
    risk = score_performance(y, -score, higher_is_better=False)
    assert risk.auc == pytest.approx(score_performance(y, score).auc, abs=1e-12)


@pytest.mark.parametrize("y, score, message", [
    ([0, 1, 2], [1.0, 2.0, 3.0], "binary"),
    ([0, 1, 1], [1.0, np.nan, 3.0], "NaN"),
    ([1, 1, 1], [1.0, 2.0, 3.0], "both goods and bads"),
    ([0, 1], [1.0, 2.0, 3.0], "one value per row"),
])
def test_inputs_that_cannot_be_measured_are_refused(y, score, message):
    with pytest.raises(ValueError, match=message):
        score_performance(y, score)


PLOTS = [
    (plot_cap, "CAP: accuracy ratio (Gini) "),
    (plot_roc, "ROC: AUC "),
    (plot_ks, "KS "),
]


@pytest.mark.parametrize("plot, title", PLOTS)
def test_plots_draw_their_curve_and_say_the_measure(plot, title, tmp_path):
    y, score = scored_rows()
    ax = plot(y, score)
    assert ax.get_title(loc="left").startswith(title)
    ax.figure.savefig(tmp_path / "curve.png")
    plt.close(ax.figure)


@pytest.mark.parametrize("plot", [plot for plot, _ in PLOTS])
def test_plots_without_matplotlib_say_what_to_install(plot, without_matplotlib):
    with pytest.raises(ImportError, match=f"{plot.__name__} needs matplotlib"):
        plot(*scored_rows())
