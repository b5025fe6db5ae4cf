"""OrvexTreeClassifier and OrvexTreeRegressor: scikit-learn's estimator contract, label and
feature-name handling, and the refinement parameters."""

import re

import numpy as np
import pytest
from sklearn.datasets import load_breast_cancer, load_diabetes, load_iris
from sklearn.model_selection import GridSearchCV, cross_val_score
from sklearn.pipeline import make_pipeline
from sklearn.preprocessing import StandardScaler
from sklearn_checks import parametrize_with_checks

from orvex import OrvexTreeClassifier, OrvexTreeRegressor

# Every check passes: no expected failures, also with class weights, a leaf limit and sample
# limits given as fractions of the training samples.
@parametrize_with_checks([
    OrvexTreeClassifier(),
    OrvexTreeRegressor(),
    OrvexTreeClassifier(class_weight="balanced", max_leaf_nodes=4),
    OrvexTreeRegressor(max_leaf_nodes=4),
    OrvexTreeClassifier(min_samples_leaf=0.1, min_samples_split=0.3),
])
def test_sklearn_contract(estimator, check):
    check(estimator)


@pytest.fixture(scope="module")
def iris():
    return load_iris(return_X_y=True, as_frame=True)


@pytest.mark.parametrize(
    "labels", [np.array(["setosa", "versicolor", "virginica"]), np.array([-1, 1, 7]),
               np.array([1, 2, 3])], ids=["strings", "negative", "from_one"]
)
def test_any_labels_are_encoded(iris, labels):
    X, y = iris
    named = labels[y.to_numpy()]
    model = OrvexTreeClassifier(max_depth=2).fit(X, named)
    np.testing.assert_array_equal(model.classes_, labels)
    assert model.predict_proba(X).shape == (len(X), 3)
    assert set(model.predict(X)) <= set(labels)
    assert model.score(X, named) > 0.9
    assert re.search(rf"class: {labels[0]}", model.export_text())


def test_feature_names_are_kept_and_checked(iris):
    X, y = iris
    model = OrvexTreeClassifier(max_depth=2).fit(X, y)
    np.testing.assert_array_equal(model.feature_names_in_, X.columns)
    assert "petal" in model.export_text()
    with pytest.raises(ValueError, match="Feature names must be in the same order"):
        model.predict(X[X.columns[::-1]])


def test_inputs_as_lists_match_arrays():
    X = [[0.0, 1.0], [1.0, 0.0], [2.0, 1.0], [3.0, 0.0]]
    y = [0, 0, 1, 1]
    from_lists = OrvexTreeClassifier().fit(X, y).predict(X)
    np.testing.assert_array_equal(from_lists, OrvexTreeClassifier().fit(np.array(X), y).predict(X))
    np.testing.assert_array_equal(from_lists, y)


def test_missing_values_are_routed():
    X = np.array([[0.0], [1.0], [np.nan], [10.0], [11.0], [np.nan]])
    y = np.array([0, 0, 0, 1, 1, 1])
    model = OrvexTreeClassifier().fit(X, y)
    assert model.predict([[np.nan]]).shape == (1,)


@pytest.mark.parametrize(
    "weights, message",
    [(np.ones(3), r"sample_weight.shape == \(3,\), expected \(150,\)"),
     (-np.ones(150), "Negative values in data passed to `sample_weight`")],
)
def test_sample_weights_are_checked_like_sklearn(iris, weights, message):
    X, y = iris
    with pytest.raises(ValueError, match=message):
        OrvexTreeClassifier().fit(X, y, sample_weight=weights)


COUNTS = ["max_depth", "min_samples_split", "min_samples_leaf", "max_branches",
          "max_routing_depth", "n_sweeps", "max_leaf_nodes", "n_restarts"]


@pytest.mark.parametrize("Estimator", [OrvexTreeClassifier, OrvexTreeRegressor])
@pytest.mark.parametrize("name", COUNTS)
def test_counts_beyond_64_bits_are_refused_in_one_line(iris, Estimator, name):
    X, y = iris
    with pytest.raises(ValueError, match=f"^The '{name}' parameter .* Got 18446744073709551616 "
                                         "instead.$"):
        Estimator(**{name: 2**64}).fit(X, y)


@pytest.mark.parametrize("Estimator, data", [(OrvexTreeClassifier, load_breast_cancer),
                                             (OrvexTreeRegressor, load_diabetes)])
def test_refinement_never_raises_training_loss(Estimator, data):
    """Rebranch accepts a sweep's change only when it lowers the training loss."""
    X, y = data(return_X_y=True)
    greedy = Estimator(max_depth=4, max_branches=3, n_sweeps=0).fit(X, y)
    refined = Estimator(max_depth=4, max_branches=3).fit(X, y)
    assert refined.score(X, y) >= greedy.score(X, y)


def test_verbose_reports_every_sweep_and_gives_the_same_tree(capsys):
    X, y = load_breast_cancer(return_X_y=True)
    quiet = OrvexTreeClassifier(max_depth=3, n_sweeps=4).fit(X, y)
    loud = OrvexTreeClassifier(max_depth=3, n_sweeps=4, verbose=True).fit(X, y)
    assert loud.tree_.to_dict() == quiet.tree_.to_dict()
    lines = capsys.readouterr().out.splitlines()
    assert re.fullmatch(r"sweep 1: training error rate [0-9.e-]+, \d+ nodes changed", lines[0])


def test_large_penalty_collapses_routings():
    X, y = load_breast_cancer(return_X_y=True)
    free = OrvexTreeClassifier(max_depth=3).fit(X, y)
    taxed = OrvexTreeClassifier(max_depth=3, penalty=0.5).fit(X, y)
    assert taxed.score(X, y) < free.score(X, y)


def test_works_in_pipeline_and_grid_search(iris):
    X, y = iris
    search = GridSearchCV(
        make_pipeline(StandardScaler(), OrvexTreeClassifier(max_branches=2)),
        {"orvextreeclassifier__max_depth": [1, 3]}, cv=3,
    ).fit(X, y)
    assert search.best_params_ == {"orvextreeclassifier__max_depth": 3}
    assert cross_val_score(OrvexTreeRegressor(max_depth=2, max_branches=3, min_samples_leaf=20),
                           *load_diabetes(return_X_y=True),
                           cv=3).mean() > 0.2


def test_apply_gives_leaf_ids(iris):
    X, y = iris
    model = OrvexTreeClassifier(max_depth=2).fit(X, y)
    leaves = model.apply(X)
    assert leaves.dtype == np.intp
    assert all(model.tree_.nodes[leaf]["is_leaf"] for leaf in leaves)


@pytest.mark.parametrize("n_samples, leaf_size", [(10, 1), (100, 3), (101, 4), (666, 20),
                                                  (5000, 20)])
def test_regressor_leaf_is_twenty_or_three_percent_of_the_samples(n_samples, leaf_size):
    X = np.random.default_rng(2).random((n_samples, 2))
    assert OrvexTreeRegressor(max_depth=2).fit(X, X[:, 0]).tree_.min_samples_leaf == leaf_size
    chosen = OrvexTreeRegressor(max_depth=2, min_samples_leaf=7).fit(X, X[:, 0])
    assert chosen.tree_.min_samples_leaf == 7


# A fraction stands for ceil(fraction * n_samples) samples, as in scikit-learn; iris has 150.
@pytest.mark.parametrize("Estimator", [OrvexTreeClassifier, OrvexTreeRegressor])
@pytest.mark.parametrize("name, fraction, count", [
    ("min_samples_leaf", 0.05, 8),  # 7.5 rounds up
    ("min_samples_split", 0.11, 17),  # 16.5 rounds up
    ("min_samples_split", 1.0, 150),  # the root alone may split
    ("min_samples_split", 0.001, 2),  # never below two samples
])
def test_sample_limits_as_fractions_are_the_counts_they_round_up_to(
    iris, Estimator, name, fraction, count
):
    X, y = iris
    by_fraction = Estimator(max_depth=3, **{name: fraction}).fit(X, y)
    by_count = Estimator(max_depth=3, **{name: count}).fit(X, y)
    assert getattr(by_fraction.tree_, name) == count
    assert by_fraction.tree_.to_dict() == by_count.tree_.to_dict()


@pytest.mark.parametrize("name, value", [("min_samples_leaf", 0.0), ("min_samples_leaf", 1.0),
                                         ("min_samples_split", 0.0), ("min_samples_split", 1.5),
                                         ("min_samples_split", 1)])
def test_sample_limits_outside_their_ranges_are_refused(iris, name, value):
    X, y = iris
    with pytest.raises(ValueError, match=f"^The '{name}' parameter of OrvexTreeClassifier must "
                                         r"be an int in the range \[\d, 18446744073709551615\] "
                                         rf"or a float in the range .* Got {value} instead.$"):
        OrvexTreeClassifier(**{name: value}).fit(X, y)
