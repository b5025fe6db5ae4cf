"""OrvexForestClassifier and OrvexForestRegressor: reproducible draws whatever runs the trees,
out-of-bag estimates against a NumPy recomputation, the sampling parameters, errors and
persistence."""

import json
import pickle
import warnings

import numpy as np
import pytest
from OrvexTrees import ClassificationOrvexTree
from sklearn.datasets import load_breast_cancer, load_diabetes

from orvex import (
    OrvexForestClassifier,
    OrvexForestRegressor,
    OrvexTreeClassifier,
    OrvexTreeRegressor,
    forest_from_json,
    forest_to_json,
    tree_to_json,
)


@pytest.fixture(scope="module")
def classification():
    X, y = load_breast_cancer(return_X_y=True)
    return X[::3], y[::3]


@pytest.fixture(scope="module")
def regression():
    X, y = load_diabetes(return_X_y=True)
    return X[::2], y[::2]


FORESTS = [
    pytest.param(OrvexForestClassifier, "classification", id="classifier"),
    pytest.param(OrvexForestRegressor, "regression", id="regressor"),
]


def data(request, name):
    return request.getfixturevalue(name)


def trees_json(forest):
    """The forest's JSON without its parameters, which name n_jobs and warm_start."""
    return json.dumps(json.loads(forest_to_json(forest))["trees"])


def output(forest, X):
    return forest.predict_proba(X) if hasattr(forest, "predict_proba") else forest.predict(X)


@pytest.mark.parametrize("Forest, samples", FORESTS)
def test_the_forest_is_the_same_for_every_n_jobs(request, Forest, samples):
    X, y = data(request, samples)
    forests = [Forest(n_estimators=12, max_depth=4, random_state=3, n_jobs=jobs).fit(X, y)
               for jobs in (1, 2, 3)]
    assert len({trees_json(forest) for forest in forests}) == 1
    for forest in forests[1:]:
        np.testing.assert_array_equal(output(forest, X), output(forests[0], X))


@pytest.mark.filterwarnings("ignore:Some inputs do not have OOB scores")
@pytest.mark.parametrize("Forest, samples", FORESTS)
def test_warm_start_adds_the_trees_a_single_fit_grows(request, Forest, samples):
    X, y = data(request, samples)
    once = Forest(n_estimators=10, max_depth=3, random_state=5, oob_score=True).fit(X, y)
    grown = Forest(n_estimators=5, max_depth=3, random_state=5, oob_score=True,
                   warm_start=True).fit(X, y)
    first_trees = list(grown.estimators_)
    grown.set_params(n_estimators=10).fit(X, y)
    assert grown.estimators_[:5] == first_trees  # the same objects, not refitted
    assert trees_json(grown) == trees_json(once)
    assert grown.oob_score_ == once.oob_score_


def test_warm_start_refuses_fewer_trees_and_warns_on_as_many(classification):
    X, y = classification
    forest = OrvexForestClassifier(n_estimators=3, max_depth=2, warm_start=True).fit(X, y)
    with pytest.warns(UserWarning, match="without increasing n_estimators"):
        forest.fit(X, y)
    with pytest.raises(ValueError, match=r"n_estimators=2 must be larger or equal to "
                                         r"len\(estimators_\)=3 when warm_start==True"):
        forest.set_params(n_estimators=2).fit(X, y)


def oob_recomputed(forest, X, tree_output, width):
    """The mean output over the trees that did not draw a row, from the public attributes."""
    total, counts = np.zeros((len(X), width)), np.zeros(len(X))
    for tree, rows in zip(forest.estimators_, forest.estimators_samples_):
        left_out = np.setdiff1d(np.arange(len(X)), rows)
        total[left_out] += tree_output(tree, X[left_out])
        counts[left_out] += 1
    return total / counts[:, None]


def test_classifier_oob_matches_a_recomputation(classification):
    X, y = classification
    forest = OrvexForestClassifier(n_estimators=30, max_depth=3, oob_score=True).fit(X, y)

    def probabilities(tree, rows):
        full = np.zeros((len(rows), 2))
        full[:, tree.classes_] = tree.predict_proba(rows)
        return full

    expected = oob_recomputed(forest, X, probabilities, 2)
    np.testing.assert_allclose(forest.oob_decision_function_, expected, rtol=0, atol=1e-12)
    assert forest.oob_score_ == np.mean(np.argmax(expected, axis=1) == y)


def test_regressor_oob_matches_a_recomputation(regression):
    X, y = regression
    forest = OrvexForestRegressor(n_estimators=30, max_depth=3, oob_score=True).fit(X, y)
    expected = oob_recomputed(forest, X, lambda tree, rows: tree.predict(rows)[:, None], 1)[:, 0]
    np.testing.assert_allclose(forest.oob_prediction_, expected, rtol=0, atol=1e-9)
    residual = np.sum((y - expected) ** 2) / np.sum((y - y.mean()) ** 2)
    assert forest.oob_score_ == pytest.approx(1 - residual, abs=1e-12)


def test_rows_no_tree_left_out_have_no_oob_estimate(classification):
    X, y = classification
    with pytest.warns(UserWarning, match="Some inputs do not have OOB scores"):
        forest = OrvexForestClassifier(n_estimators=2, max_depth=2, oob_score=True).fit(X, y)
    drawn_by_all = np.isin(np.arange(len(X)), forest.estimators_samples_[0]) & np.isin(
        np.arange(len(X)), forest.estimators_samples_[1])
    assert drawn_by_all.any()
    np.testing.assert_array_equal(np.isnan(forest.oob_decision_function_[:, 0]), drawn_by_all)
    assert np.isfinite(forest.oob_score_)


@pytest.mark.parametrize("bootstrap, max_samples, n_drawn, repeats", [
    (True, None, 190, True),
    (True, 0.5, 95, True),
    (True, 40, 40, True),
    (False, None, 190, False),
    (False, 0.25, 48, False),
    (False, 1, 1, False),
])
def test_each_tree_draws_its_rows_as_scikit_learn_reads_max_samples(
        classification, bootstrap, max_samples, n_drawn, repeats):
    X, y = classification
    assert len(X) == 190
    forest = OrvexForestClassifier(n_estimators=6, max_depth=2, bootstrap=bootstrap,
                                   max_samples=max_samples).fit(X, y)
    samples = forest.estimators_samples_
    assert all(len(rows) == n_drawn for rows in samples)
    assert any(len(np.unique(rows)) < len(rows) for rows in samples) == repeats
    if n_drawn < len(X):
        assert len({tuple(rows) for rows in samples}) == len(samples)  # every tree draws anew


@pytest.mark.parametrize("max_features, n_drawn", [
    ("sqrt", 5), ("log2", 4), (7, 7), (0.5, 15), (0.01, 1), (None, None), (1.0, None)])
def test_max_features_is_the_candidates_of_every_node(classification, max_features, n_drawn):
    """Each tree is the native growth on its sample with that many candidates per node, drawn
    from the tree's seed; all 30 features mean no draw."""
    X, y = classification
    forest = OrvexForestClassifier(n_estimators=4, max_depth=3, n_sweeps=0,
                                   max_features=max_features).fit(X, y)
    for tree, rows in zip(forest.estimators_, forest.estimators_samples_):
        drawn, counts = np.unique(rows, return_counts=True)
        native = ClassificationOrvexTree(**tree.native_settings(len(drawn)), n_classes=2)
        native.fit(X[drawn].astype(np.float32), y[drawn].astype(np.uint64),
                   sample_weight=counts.astype(np.float32), max_features=n_drawn,
                   feature_seed=tree.random_state)
        assert tree_to_json(tree.tree_) == tree_to_json(native)
        assert tree.n_features_in_ == 30


@pytest.mark.parametrize("Forest, Tree, samples, settings", [
    (OrvexForestClassifier, OrvexTreeClassifier, "classification", {"search": "exact"}),
    (OrvexForestRegressor, OrvexTreeRegressor, "regression", {"criterion": "absolute_error"}),
])
def test_each_tree_is_the_tree_estimator_on_its_own_sample(request, Forest, Tree, samples,
                                                           settings):
    X, y = data(request, samples)
    settings = dict(settings, max_depth=3, n_sweeps=2, penalty=1e-4, min_samples_leaf=3,
                    max_branches=3)
    forest = Forest(n_estimators=4, random_state=1, max_features=None, **settings).fit(X, y)
    for tree, rows in zip(forest.estimators_, forest.estimators_samples_):
        drawn, counts = np.unique(rows, return_counts=True)
        targets = np.unique(y, return_inverse=True)[1] if Tree is OrvexTreeClassifier else y
        alone = Tree(**settings, n_restarts=0, random_state=tree.random_state)
        alone.fit(X[drawn], targets[drawn], sample_weight=counts)
        assert tree_to_json(tree.tree_) == tree_to_json(alone.tree_)


def test_a_class_missing_from_a_tree_counts_zero_there():
    X = np.arange(60.0).reshape(-1, 1)
    y = np.array(["a"] * 30 + ["b"] * 29 + ["c"])
    forest = OrvexForestClassifier(n_estimators=10, max_samples=10, max_depth=2).fit(X, y)
    assert any(len(tree.classes_) < 3 for tree in forest.estimators_)
    probabilities = forest.predict_proba(X)
    np.testing.assert_allclose(probabilities.sum(axis=1), 1.0)
    assert set(forest.predict(X)) <= {"a", "b", "c"}


def test_importances_go_to_the_informative_features():
    rng = np.random.default_rng(0)
    X = rng.normal(size=(400, 6))
    y = (X[:, 0] + X[:, 3] > 0).astype(int)
    importances = OrvexForestClassifier(n_estimators=30, max_depth=3,
                                        max_features=3).fit(X, y).feature_importances_
    assert importances.sum() == pytest.approx(1.0)
    assert set(np.argsort(importances)[-2:]) == {0, 3}


@pytest.mark.parametrize("settings, error, message", [
    ({"max_features": 31}, ValueError, r"max_features must be in \(0, n_features\]"),
    ({"max_samples": 191}, ValueError, "`max_samples` must be <= n_samples=190 but got value 191"),
    ({"bootstrap": False, "oob_score": True}, ValueError,
     "Out of bag estimation only available if bootstrap=True"),
    ({"n_estimators": 0}, ValueError, "The 'n_estimators' parameter of OrvexForestClassifier "
                                      "must be an int in the range"),
    ({"max_features": "auto"}, ValueError, "The 'max_features' parameter"),
    ({"max_samples": 1.5}, ValueError, "The 'max_samples' parameter"),
    ({"max_depth": 0}, ValueError, "The 'max_depth' parameter of OrvexForestClassifier"),
    ({"search": "optimal"}, ValueError, "The 'search' parameter"),
    ({"n_jobs": 0}, ValueError, "n_jobs must be None or a nonzero integer"),
])
def test_errors_are_scikit_learns(classification, settings, error, message):
    X, y = classification
    with pytest.raises(error, match=message):
        OrvexForestClassifier(**{"n_estimators": 2, **settings}).fit(X, y)


@pytest.mark.parametrize("Forest, Tree", [(OrvexForestClassifier, OrvexTreeClassifier),
                                           (OrvexForestRegressor, OrvexTreeRegressor)])
def test_every_tree_parameter_is_the_forests_by_its_name(Forest, Tree):
    assert set(Tree().get_params()) <= set(Forest().get_params())


@pytest.mark.parametrize("Forest, samples", FORESTS)
def test_pickle_and_json_round_trips_predict_the_same(request, Forest, samples):
    X, y = data(request, samples)
    forest = Forest(n_estimators=6, max_depth=3, random_state=2).fit(X, y)
    text = forest_to_json(forest)
    json.loads(text, parse_constant=pytest.fail)  # strict JSON: no NaN or Infinity
    for copy in (pickle.loads(pickle.dumps(forest)), forest_from_json(text)):
        np.testing.assert_array_equal(output(copy, X), output(forest, X))
        np.testing.assert_array_equal(copy.feature_importances_, forest.feature_importances_)
        assert forest_to_json(copy) == text
    restored = forest_from_json(text)
    assert [len(r) for r in restored.estimators_samples_] == [len(r) for r in
                                                              forest.estimators_samples_]


def test_json_keeps_labels_and_feature_names():
    pandas = pytest.importorskip("pandas")
    X = pandas.DataFrame({"income": np.arange(40.0), "age": np.arange(40.0) % 7})
    y = np.where(X["income"] > 20, "bad", "good")
    forest = forest_from_json(forest_to_json(
        OrvexForestClassifier(n_estimators=3, max_depth=2).fit(X, y)))
    assert forest.feature_names_in_.tolist() == ["income", "age"]
    assert forest.predict(X.iloc[[0, 39]]).tolist() == ["good", "bad"]


@pytest.mark.parametrize("text, message", [
    ("[1]", "expected a JSON object"),
    ('{"estimator": "RandomForestClassifier"}', "'estimator' is 'RandomForestClassifier'"),
])
def test_json_that_is_no_forest_is_refused(text, message):
    with pytest.raises(ValueError, match=message):
        forest_from_json(text)


def test_json_refuses_a_generator_as_random_state(classification):
    X, y = classification
    forest = OrvexForestClassifier(n_estimators=2, max_depth=2,
                                   random_state=np.random.RandomState(0)).fit(X, y)
    with pytest.raises(ValueError, match="random_state is a generator"):
        forest_to_json(forest)


def test_verbose_draws_a_progress_bar_over_the_trees(classification, capfd):
    X, y = classification
    OrvexForestClassifier(n_estimators=4, max_depth=2).fit(X, y)
    assert capfd.readouterr().err == ""
    OrvexForestClassifier(n_estimators=4, max_depth=2, verbose=True).fit(X, y)
    err = capfd.readouterr().err
    assert "OrvexForestClassifier [" in err and "4/4" in err and err.endswith("\n")


def test_refitting_without_names_forgets_the_old_ones():
    pandas = pytest.importorskip("pandas")
    X = pandas.DataFrame({"a": np.arange(20.0), "b": np.arange(20.0) % 3})
    y = np.arange(20) % 2
    forest = OrvexForestClassifier(n_estimators=2, max_depth=2).fit(X, y)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        forest.fit(X.to_numpy(), y)
    assert not hasattr(forest, "feature_names_in_")
