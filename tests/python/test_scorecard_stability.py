"""Population stability: PSI against its formula worked by hand, the points shift against the
change of the mean points, the traffic-light thresholds, and periods."""

import matplotlib
import matplotlib.pyplot as plt
import numpy as np
import pytest

from orvex.binning import (
    Scorecard,
    SupervisedBinner,
    column_stability,
    plot_stability,
    score_stability,
    stability_over_time,
)
from orvex.binning.stability import SHIFT_ABOVE, psi_table, stability_status
from test_scorecard import credit_table

matplotlib.use("Agg")


@pytest.fixture(scope="module")
def card_and_rows():
    X, y = credit_table()
    card = Scorecard(SupervisedBinner(special_values=[-999.0], max_n_bins=6)).fit(X, y)
    new, _ = credit_table(n=1500, seed=5)
    return card, X, new


def test_psi_is_the_sum_of_its_terms_with_empty_bins_kept_finite():
    table = psi_table(np.array([0, 0, 1, 1]), np.array([0, 1, 1, 1]), ["low", "high", "never"])
    terms = table["psi"].to_numpy()
    assert terms[0] == pytest.approx((0.25 - 0.5) * np.log(0.25 / 0.5))
    assert terms[1] == pytest.approx((0.75 - 0.5) * np.log(0.75 / 0.5))
    assert terms[2] == pytest.approx(0.0) and terms[3] == pytest.approx(terms[:3].sum())
    lopsided = psi_table(np.array([0, 0, 0]), np.array([1, 1, 1]), ["a", "b"])
    assert np.isfinite(lopsided["psi"].iloc[-1]) and lopsided["psi"].iloc[-1] > SHIFT_ABOVE


@pytest.mark.parametrize("psi, status", [
    (0.0, "stable"), (0.0999, "stable"), (0.1, "some shift"), (0.25, "some shift"),
    (0.2501, "shift"),
])
def test_status_reads_the_usual_thresholds(psi, status):
    assert stability_status(psi) == status


def test_same_rows_are_stable_and_a_moved_column_is_flagged(card_and_rows):
    card, X, new = card_and_rows
    same = column_stability(card, X, X)
    assert np.allclose(same["psi"], 0) and set(same["status"]) == {"stable"}
    assert np.allclose(same["points_shift"], 0, atol=1e-9)
    moved = new.assign(balance=new["balance"] * 1.6)
    report = column_stability(card, X, moved).set_index("column")
    assert report.loc["balance", "status"] == "shift"
    assert report.loc["age", "status"] == "stable"
    # The characteristic analysis: share changes times points is the change of mean points.
    per_column = card.transform(moved).mean(axis=0) - card.transform(X).mean(axis=0)
    np.testing.assert_allclose(report.loc[["age", "balance", "region"], "points_shift"],
                               per_column, atol=1e-9)
    assert report.loc["score", "points_shift"] == pytest.approx(per_column.sum(), abs=1e-9)


def test_score_bins_are_deciles_of_the_expected_scores(card_and_rows):
    card, X, new = card_and_rows
    table = score_stability(card, X, new)
    shares = table["expected_share"].to_numpy()[:-1]
    assert len(shares) <= 10 and np.all(np.abs(shares - 1 / len(shares)) < 0.03)
    assert table["psi"].iloc[-1] == pytest.approx(table["psi"].iloc[:-1].sum())


def test_over_time_finds_the_period_that_moved(card_and_rows):
    card, X, new = card_and_rows
    periods = np.repeat(["2026-03", "2026-01", "2026-02"], 500)
    timed = new.assign(month=periods)
    timed.loc[timed["month"] == "2026-02", "balance"] *= 1.6
    over_time = stability_over_time(card, X, timed, "month")
    assert list(over_time.index) == ["2026-01", "2026-02", "2026-03"]
    assert list(over_time.columns) == ["score", "age", "balance", "region"]
    assert over_time["balance"].idxmax() == "2026-02"
    assert over_time.loc["2026-02", "balance"] > SHIFT_ABOVE
    ax = plot_stability(over_time)
    assert len(ax.get_lines()) == 4
    named = [text.get_text() for text in ax.get_legend().get_texts()]
    assert named[:2] == ["score", "balance"] and "age" not in named
    plt.close(ax.figure)
    with pytest.raises(KeyError, match="period"):
        stability_over_time(card, X, new, "month")
