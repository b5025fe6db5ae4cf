"""Scorecard: points against scikit-learn's logistic and linear regressions on the binner's own
encoding, the scaling's meaning in odds, rounding, tables, persistence and the monotone check."""

import pickle
import warnings

import numpy as np
import pandas as pd
import pytest
from sklearn.base import clone
from sklearn.exceptions import NotFittedError
from sklearn.linear_model import LinearRegression, LogisticRegression
from sklearn.tree import DecisionTreeClassifier

from orvex.binning import Scorecard, SupervisedBinner


def credit_table(n=3000, seed=0):
    """Two numeric columns (one with a special code and missing values), a categorical one,
    and a binary target whose event (1) is the bad outcome."""
    rng = np.random.default_rng(seed)
    X = pd.DataFrame({
        "age": rng.normal(40, 12, n).round(1),
        "balance": rng.uniform(0, 10, n),
        "region": rng.choice(["north", "south", "east", "o'hare"], n),
    })
    X.loc[rng.random(n) < 0.03, "age"] = np.nan
    X.loc[rng.random(n) < 0.02, "balance"] = -999.0
    logit = -0.05 * (X["age"].fillna(40) - 40) + 0.3 * X["balance"].clip(0) - 1.5
    logit += X["region"].map({"north": -0.8, "south": 0.0, "east": 0.5, "o'hare": 0.2})
    y = (rng.random(n) < 1 / (1 + np.exp(-logit))).astype(int).to_numpy()
    return X, y


@pytest.fixture(scope="module")
def table():
    return credit_table()


def binner():
    return SupervisedBinner(special_values=[-999.0], max_n_bins=6)


def test_score_is_the_scaled_log_odds_of_a_logistic_regression_on_woe(table):
    X, y = table
    card = Scorecard(binner(), pdo=20, odds=50, base_points=600).fit(X, y)
    woe = clone(binner()).set_params(output="woe").fit(X, y).transform(X)
    model = LogisticRegression().fit(woe, y)
    good = model.predict_proba(woe)[:, 0]
    # Odds of 50 good to 1 bad score 600, and every 20 points double the odds.
    expected = 600 + 20 * np.log2(good / (1 - good) / 50)
    np.testing.assert_allclose(card.score(X), expected, rtol=0, atol=1e-9)
    np.testing.assert_allclose(card.predict_proba(X), model.predict_proba(woe), atol=1e-12)
    np.testing.assert_array_equal(card.predict(X), model.predict(woe))
    np.testing.assert_allclose(card.transform(X).sum(axis=1), card.score(X), atol=1e-9)


def test_table_lists_every_bin_and_scores_rows_by_it(table):
    X, y = table
    card = Scorecard(binner()).fit(X, y)
    points = card.table()
    assert list(points.columns) == ["column", "bin", "woe", "coefficient", "points"]
    assert len(points) == card.binner_.n_bins_.sum()
    assert {"special -999.0", "missing"} <= set(points.loc[points["column"] == "balance", "bin"])
    # A row of specials and missing values scores the points of those bins.
    row = pd.DataFrame({"age": [np.nan], "balance": [-999.0], "region": ["unseen"]})
    by_bin = points.set_index(["column", "bin"])["points"]
    expected = by_bin["age", "missing"] + by_bin["balance", "special -999.0"] + by_bin[
        "region", "missing"]
    assert card.score(row)[0] == pytest.approx(expected, abs=1e-9)


def test_reason_codes_are_the_columns_furthest_below_their_best_bin(table):
    X, y = table
    card = Scorecard(binner()).fit(X, y)
    rows = X.head(50)
    reasons = card.reason_codes(rows, n_reasons=2)
    best = card.table().groupby("column", sort=False)["points"].max()
    for (_, row), found in zip(rows.iterrows(), reasons.itertuples(index=False)):
        lost = best - card.transform(row.to_frame().T)[0]
        assert list(found) == list(lost.sort_values(ascending=False, kind="stable").index[:2])
    with pytest.raises(ValueError, match="n_reasons"):
        card.reason_codes(rows, n_reasons=4)


def test_min_max_scaling_spans_the_range_of_the_table(table):
    X, y = table
    card = Scorecard(binner(), scaling_method="min_max", score_range=(300, 850)).fit(X, y)
    lowest = sum(points.min() for points in card.points_)
    highest = sum(points.max() for points in card.points_)
    assert (lowest, highest) == pytest.approx((300, 850), abs=1e-9)
    # The same order of rows as the odds-based scale: both are increasing in the odds of good.
    odds_based = Scorecard(binner()).fit(X, y).score(X)
    np.testing.assert_array_equal(np.argsort(card.score(X), kind="stable"),
                                  np.argsort(odds_based, kind="stable"))


def test_rounding_gives_integers_that_keep_each_column_order(table):
    X, y = table
    exact = Scorecard(binner()).fit(X, y)
    rounded = Scorecard(binner(), rounding=True).fit(X, y)
    for precise, whole in zip(exact.points_, rounded.points_):
        assert np.array_equal(whole, np.round(whole))
        order = np.argsort(precise)
        assert np.all(np.diff(whole[order]) >= 0)
    assert np.max(np.abs(rounded.score(X) - exact.score(X))) <= 0.5 * X.shape[1]


def test_continuous_target_scores_the_linear_prediction():
    X, y = credit_table()
    target = X["balance"].clip(0) * 2.0 + np.random.default_rng(1).normal(size=len(X))
    card = Scorecard(SupervisedBinner(max_n_bins=5), scaling_method=None).fit(X, target)
    assert isinstance(card.estimator_, LinearRegression)
    assert list(card.table().columns) == ["column", "bin", "mean", "coefficient", "points"]
    np.testing.assert_allclose(card.score(X), card.predict(X), atol=1e-9)


def test_prefit_binner_is_used_as_it_is(table):
    X, y = table
    fitted = binner().fit(X.iloc[:1000], y[:1000])
    card = Scorecard(fitted, prefit=True).fit(X, y)
    np.testing.assert_array_equal(card.binner_.bin_edges_["age"], fitted.bin_edges_["age"])
    assert fitted.output == "index" and card.binner is fitted
    with pytest.raises(NotFittedError):
        Scorecard(binner(), prefit=True).fit(X, y)


@pytest.mark.parametrize("settings, target, message", [
    ({"scaling_method": "pdo_odds"}, "continuous", "needs a binary target"),
    ({"scaling_method": "min_max", "score_range": (5, 5)}, "binary", "score_range"),
    ({}, "multiclass", "binary or continuous target"),
    ({"pdo": 0}, "binary", "pdo"),
    ({"estimator": "logistic"}, "binary", "estimator"),
    ({"estimator": DecisionTreeClassifier()}, "binary", "needs a linear model"),
])
def test_settings_that_do_not_fit_are_refused(table, settings, target, message):
    X, y = table
    targets = {"binary": y, "continuous": X["balance"].to_numpy(), "multiclass": X["region"]}
    with pytest.raises(ValueError, match=message):
        Scorecard(binner(), **settings).fit(X, targets[target])


def test_scikit_learn_conventions_and_pickle(table):
    X, y = table
    card = Scorecard(binner(), pdo=40, rounding=True)
    assert repr(clone(card)) == repr(card)
    with pytest.raises(NotFittedError):
        card.score(X)
    card.fit(X, y)
    restored = pickle.loads(pickle.dumps(card))
    np.testing.assert_array_equal(restored.score(X), card.score(X))
    assert list(restored.feature_names_in_) == list(X.columns)


def suppressor_table(n=4000, seed=3):
    """Two columns that both rise with the risk on their own, but where the second lowers it
    once the first is known: the regression gives the second a coefficient against its WoE."""
    rng = np.random.default_rng(seed)
    first = rng.normal(size=n)
    second = first + 0.5 * rng.normal(size=n)
    logit = 2.5 * first - 1.0 * second
    y = (rng.random(n) < 1 / (1 + np.exp(-logit))).astype(int)
    return pd.DataFrame({"first": first, "second": second}), y


def test_warns_where_points_go_against_the_monotone_bins():
    X, y = suppressor_table()
    monotone = SupervisedBinner(monotonic_trend="auto", max_n_bins=5)
    with pytest.warns(UserWarning, match=r"columns \['second'\] are not monotone"):
        Scorecard(monotone).fit(X, y)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        Scorecard(monotone).fit(X[["first"]], y)
        Scorecard(SupervisedBinner(max_n_bins=5)).fit(X, y)
