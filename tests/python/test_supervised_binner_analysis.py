"""SupervisedBinner's per-column statistics against independent recomputations (scikit-learn's
ROC, SciPy's chi-square and Jensen-Shannon), its summary, and variable selection inside
scikit-learn's pipelines and searches."""

import pickle

import numpy as np
import pandas as pd
import pytest
from scipy.spatial.distance import jensenshannon
from scipy.stats import chi2_contingency
from sklearn.base import clone
from sklearn.linear_model import LogisticRegression
from sklearn.metrics import roc_auc_score, roc_curve
from sklearn.model_selection import GridSearchCV
from sklearn.pipeline import make_pipeline

from orvex.binning import SupervisedBinner


@pytest.fixture(scope="module")
def scorecard_data():
    """Strong, weak and pure-noise numeric columns, a categorical one and a binary target."""
    rng = np.random.default_rng(7)
    n = 3000
    X = pd.DataFrame({
        "strong": rng.normal(size=n),
        "weak": rng.normal(size=n),
        "noise": rng.normal(size=n),
        "region": rng.choice(["a", "b", "c", "d"], n),
    })
    region = X["region"].map({"a": -0.5, "b": 0.0, "c": 0.3, "d": 0.8})
    score = 1.5 * X["strong"] + 0.3 * X["weak"] + region
    y = (score + rng.logistic(size=n) > 0.5).astype(int).to_numpy()
    weights = rng.uniform(0.5, 2.0, n)
    return X, y, weights


@pytest.mark.parametrize("weighted", [False, True])
def test_statistics_match_independent_recomputations(scorecard_data, weighted):
    X, y, weights = scorecard_data
    weights = weights if weighted else np.ones(len(y))
    binner = SupervisedBinner(max_n_bins=6, output="mean").fit(X, y, sample_weight=weights)
    rates = binner.transform(X)
    indices = clone(binner).set_params(output="index").fit(X, y, weights).transform(X)
    for j, name in enumerate(X.columns):
        result, table = binner.analysis(name), binner.binning_table(name)
        rows = table.iloc[:-1]
        assert result.gini == pytest.approx(
            2 * roc_auc_score(y, rates[:, j], sample_weight=weights) - 1, abs=1e-12)
        false_positive, true_positive, _ = roc_curve(y, rates[:, j], sample_weight=weights)
        assert result.ks == pytest.approx(np.max(true_positive - false_positive), abs=1e-12)
        share = np.bincount(indices[:, j], weights=weights) / weights.sum()
        assert result.hhi == pytest.approx(np.sum(share**2), abs=1e-12)
        non_event, event = rows["non_event"].to_numpy(), rows["event"].to_numpy()
        assert result.js == pytest.approx(jensenshannon(non_event, event) ** 2, abs=1e-12)
        assert result.iv == pytest.approx(table["iv"].iloc[-1])
        assert table["js"].iloc[-1] == pytest.approx(result.js)
        assert table["share"].iloc[-1] == pytest.approx(1.0)
        frequencies = np.column_stack([non_event, event]) * len(y) / weights.sum()
        regular = frequencies[:binner.column_bins_[j].n_regular]
        expected = [chi2_contingency(regular[k:k + 2], correction=False).pvalue
                    for k in range(len(regular) - 1)]
        np.testing.assert_allclose(result.neighbour_p_values, expected, rtol=1e-9, atol=1e-300)


def test_quality_ranks_columns_by_their_signal(scorecard_data):
    X, y, _ = scorecard_data
    summary = SupervisedBinner(max_n_bins=6).fit(X, y).summary()
    quality = summary["quality"]
    assert quality["strong"] > quality["weak"] > quality["noise"]
    assert ((quality >= 0) & (quality < 1)).all()
    assert summary["iv"]["strong"] > 0.5 and summary["iv"]["noise"] < 0.05


@pytest.mark.parametrize(
    "y, defined",
    [(np.zeros(200, dtype=int), "hhi"), (np.linspace(0, 1, 200) ** 2, "hhi")],
)
def test_statistics_without_two_classes_are_nan(y, defined):
    """A one-class or a continuous target has no ROC curve, IV or divergence between classes."""
    X = np.linspace(-1, 1, 200).reshape(-1, 1)
    result = SupervisedBinner().fit(X, y).analysis(0)
    values = {name: getattr(result, name) for name in ("iv", "gini", "ks", "js", "hhi")}
    assert np.isfinite(values.pop(defined))
    if y.dtype.kind == "f":
        assert all(np.isnan(v) for v in values.values())
    else:
        assert np.isnan(values["gini"]) and np.isnan(values["ks"])
        assert (result.neighbour_p_values == 1).all()


def test_summary_lists_every_column(scorecard_data):
    X, y, _ = scorecard_data
    binner = SupervisedBinner(max_n_bins=6).fit(X, y)
    summary = binner.summary()
    assert list(summary.index) == list(X.columns)
    assert list(summary.columns) == ["dtype", "n_bins", "iv", "gini", "ks", "hhi", "js",
                                     "quality", "useless", "selected"]
    assert summary["dtype"].tolist()[:3] == ["float64"] * 3
    assert summary["n_bins"].tolist() == binner.n_bins_.tolist()
    assert summary["selected"].all()
    np.testing.assert_array_equal(summary["iv"], list(binner.information_value_.values()))


@pytest.mark.parametrize(
    "selection, expected",
    [
        ({"min_iv": 0.1}, ["strong", "region"]),
        ({"top_k": 1}, ["strong"]),
        ({"min_gini": 0.05, "top_k": 2, "rank_by": "quality"}, ["strong", "region"]),
        ({"max_iv": 0.5}, ["weak", "noise", "region"]),
    ],
)
def test_selection_keeps_the_columns_that_pass(scorecard_data, selection, expected):
    X, y, _ = scorecard_data
    summary = SupervisedBinner(max_n_bins=6).fit(X, y).summary()
    assert summary["iv"]["region"] > 0.1 > summary["iv"]["weak"]  # what the cases rely on
    binner = SupervisedBinner(max_n_bins=6, selection=selection, output="woe").fit(X, y)
    assert binner.get_feature_names_out().tolist() == expected
    assert X.columns[binner.get_support()].tolist() == expected
    assert binner.summary()["selected"].tolist() == binner.get_support().tolist()
    frame = binner.set_output(transform="pandas").transform(X)
    full = SupervisedBinner(max_n_bins=6, output="woe").fit(X, y).transform(X)
    np.testing.assert_array_equal(frame.to_numpy(),
                                  full[:, binner.get_support(indices=True)])
    assert list(frame.columns) == expected
    restored = pickle.loads(pickle.dumps(binner))
    assert restored.get_feature_names_out().tolist() == expected


def test_selection_in_a_pipeline_and_a_grid_search(scorecard_data):
    X, y, _ = scorecard_data
    pipeline = make_pipeline(SupervisedBinner(max_n_bins=6, output="woe", selection={"top_k": 2}),
                             LogisticRegression())
    pipeline.fit(X, y)
    assert pipeline[-1].coef_.shape == (1, 2)
    search = GridSearchCV(clone(pipeline), {"supervisedbinner__selection": [
        {"top_k": 1}, {"top_k": 3}, {"min_iv": 0.1}]}, cv=3)
    search.fit(X, y)
    # The strong column alone loses to any set that adds the region to it.
    assert search.best_params_["supervisedbinner__selection"] != {"top_k": 1}
    best = search.best_estimator_
    assert best[-1].coef_.shape == (1, best[0].get_support().sum())


@pytest.mark.parametrize(
    "selection, y, message",
    [
        ({"min_auc": 0.5}, np.arange(60) % 2, r"unknown keys \['min_auc'\]"),
        ({"min_iv": "high"}, np.arange(60) % 2, r"selection\['min_iv'\] must be a number"),
        ({"top_k": 0}, np.arange(60) % 2, r"selection\['top_k'\] must be an int >= 1"),
        ({"top_k": 1, "rank_by": "auc"}, np.arange(60) % 2, r"rank_by'\] must be one of"),
        ({"min_iv": 0.1}, np.arange(60.0), r"selection by \['iv'\] needs a binary target"),
    ],
)
def test_bad_selections_raise_one_line(selection, y, message):
    with pytest.raises(ValueError, match=message) as raised:
        SupervisedBinner(selection=selection).fit(np.arange(60.0).reshape(-1, 1), y)
    assert "\n" not in str(raised.value)
