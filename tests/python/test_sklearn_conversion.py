"""from_sklearn and refine: a converted scikit-learn tree predicts exactly what the original
does (missing values and values on a threshold included), and refine accepts every kind of model
without touching the scikit-learn one."""

import pickle

import numpy as np
import pytest
from sklearn.datasets import load_breast_cancer, load_diabetes, load_wine
from sklearn.tree import DecisionTreeClassifier, DecisionTreeRegressor

from orvex import OrvexTreeClassifier, OrvexTreeRegressor, from_sklearn, refine
from OrvexTrees import ClassificationOrvexTree


def with_missing(X, fraction, seed=0):
    X = X.astype(np.float32).copy()
    X[np.random.default_rng(seed).random(X.shape) < fraction] = np.nan
    return X


def on_thresholds(sklearn_tree, X):
    """Rows of X moved onto the thresholds of the tree's splits, the comparison's edge."""
    structure = sklearn_tree.tree_
    inner = np.flatnonzero((structure.children_left >= 0) & np.isfinite(structure.threshold))
    X = X.copy()
    for row, node in enumerate(inner):
        X[row % len(X), structure.feature[node]] = np.float32(structure.threshold[node])
    return X


SKLEARN_TREES = [
    (DecisionTreeClassifier(max_depth=6, random_state=0), load_breast_cancer),
    (DecisionTreeClassifier(criterion="entropy", random_state=0), load_wine),
    (DecisionTreeRegressor(max_depth=8, random_state=0), load_diabetes),
    (DecisionTreeRegressor(criterion="absolute_error", max_depth=4, random_state=0),
     load_diabetes),
]


@pytest.mark.parametrize("sklearn_tree, data", SKLEARN_TREES,
                         ids=lambda p: getattr(p, "criterion", getattr(p, "__name__", "")))
@pytest.mark.parametrize("missing", [0.0, 0.1])
def test_converted_tree_predicts_what_sklearn_predicts(sklearn_tree, data, missing):
    # scikit-learn before 1.9 neither grows nor applies an absolute-error tree with missing values:
    # with such a version there is nothing to compare them against.
    takes_missing = sklearn_tree.__sklearn_tags__().input_tags.allow_nan
    if missing and not takes_missing:
        pytest.skip(f"this scikit-learn grows no {sklearn_tree.criterion} tree on missing values")
    X, y = data(return_X_y=True)
    X = with_missing(X, missing)
    sklearn_tree.fit(X, y)
    converted = from_sklearn(sklearn_tree)
    probes = [X, on_thresholds(sklearn_tree, X)]
    if takes_missing:
        probes.append(with_missing(X, 0.3, seed=1))
    for probe in probes:
        np.testing.assert_array_equal(converted.predict(probe), sklearn_tree.predict(probe))
        np.testing.assert_array_equal(converted.apply(probe), sklearn_tree.apply(probe))
        if hasattr(sklearn_tree, "predict_proba"):
            np.testing.assert_allclose(converted.predict_proba(probe),
                                       sklearn_tree.predict_proba(probe), rtol=1e-12)


def test_conversion_keeps_labels_and_feature_names():
    X, y = load_wine(return_X_y=True, as_frame=True)
    names = np.array(["barolo", "grignolino", "barbera"])[y]
    sklearn_tree = DecisionTreeClassifier(max_depth=3, random_state=0).fit(X, names)
    converted = from_sklearn(sklearn_tree)
    assert isinstance(converted, OrvexTreeClassifier)
    np.testing.assert_array_equal(converted.classes_, sklearn_tree.classes_)
    np.testing.assert_array_equal(converted.feature_names_in_, X.columns)
    np.testing.assert_array_equal(converted.predict(X), sklearn_tree.predict(X))
    assert "barolo" in converted.export_text() and "proline" in converted.export_text()


@pytest.mark.parametrize("bad, error, message", [
    (DecisionTreeRegressor(criterion="poisson"), ValueError, "'poisson' has no orvex"),
    (OrvexTreeRegressor(), TypeError, "expected a DecisionTreeClassifier"),
])
def test_unconvertible_trees_are_refused(bad, error, message):
    X, y = load_diabetes(return_X_y=True)
    bad.fit(X, y)
    with pytest.raises(error, match=message):
        from_sklearn(bad)


def test_refining_a_sklearn_tree_leaves_it_unchanged_and_fits_better():
    X, y = load_breast_cancer(return_X_y=True)
    sklearn_tree = DecisionTreeClassifier(max_depth=3, random_state=0).fit(X, y)
    state = pickle.dumps(sklearn_tree)
    refined = refine(sklearn_tree, X, y, n_sweeps=5)
    assert pickle.dumps(sklearn_tree) == state
    assert isinstance(refined, OrvexTreeClassifier)
    assert refined.score(X, y) >= sklearn_tree.score(X, y)


def intervals(node):
    """Number of contiguous intervals a routing cuts its feature into (the missing bin aside)."""
    regular = node["bin_to_partition"][:-1]
    return 1 + sum(a != b for a, b in zip(regular, regular[1:]))


@pytest.mark.parametrize("sklearn_tree, data, leaf_size", [
    (DecisionTreeClassifier(max_depth=3, min_samples_leaf=5, random_state=0), load_breast_cancer,
     5),
    # 2 % of diabetes' 442 samples, rounded up
    (DecisionTreeRegressor(max_depth=4, min_samples_leaf=0.02, random_state=0), load_diabetes, 9),
    # a split fraction of under two samples, which scikit-learn raises to two
    (DecisionTreeClassifier(max_depth=3, min_samples_split=0.001, random_state=0),
     load_breast_cancer, 1),
], ids=["classifier", "regressor", "small-split-fraction"])
def test_refined_sklearn_tree_keeps_its_size_and_one_threshold_per_split(sklearn_tree, data,
                                                                         leaf_size):
    # The refit of a routing may not cut its feature into more intervals than the split it
    # replaces; its bins are held to the scikit-learn tree's leaf size (a fraction counts as the
    # number of samples scikit-learn made of it).
    X, y = data(return_X_y=True)
    sklearn_tree.fit(X, y)
    refined = refine(sklearn_tree, X, y, n_sweeps=5)
    assert (refined.tree_.min_samples_leaf, refined.tree_.max_depth) == (leaf_size,
                                                                        sklearn_tree.max_depth)
    assert all(intervals(node) <= 2 for node in refined.tree_.nodes if not node["is_leaf"])
    assert len(np.unique(refined.apply(X))) <= sklearn_tree.get_n_leaves()
    assert refined.score(X, y) >= sklearn_tree.score(X, y)


def test_refine_takes_estimators_native_trees_and_frames_alike():
    X, y = load_diabetes(return_X_y=True, as_frame=True)
    estimator = OrvexTreeRegressor(max_depth=3, n_sweeps=0).fit(X, y)
    native = OrvexTreeRegressor(max_depth=3, n_sweeps=0).fit(X, y).tree_
    assert refine(estimator, X, y.tolist()) is estimator
    assert refine(native, X, y) is native
    assert native.to_dict() == estimator.tree_.to_dict()


def test_refine_checks_inputs_against_the_fitted_estimator():
    X, y = load_wine(return_X_y=True, as_frame=True)
    model = OrvexTreeClassifier(max_depth=2).fit(X, y)
    with pytest.raises(ValueError, match="labels the model was not fitted on: \\[7\\]"):
        refine(model, X, np.where(y == 0, 7, y))
    with pytest.raises(ValueError, match="Feature names must be in the same order"):
        refine(model, X[X.columns[::-1]], y)


BAD_SAMPLES = {
    "float labels": dict(y=lambda y: y + 0.5, match="Unknown label type: continuous"),
    # fit takes any labels; a native tree's must be its class numbers
    "negative label": dict(y=lambda y: np.where(y == 0, -1, y), native_only=True,
                           match="labels the model was not fitted on: \\[-1\\]"),
    "missing y": dict(y=lambda y: None, match="requires y to be passed"),
    "NaN weight": dict(w=[np.nan], match="Input sample_weight contains NaN"),
    "infinite weight": dict(w=[np.inf], match="Input sample_weight contains infinity"),
    "negative weight": dict(w=[-1.0], match="Negative values in data passed to `sample_weight`"),
}


@pytest.mark.parametrize("fault", BAD_SAMPLES)
def test_refine_of_a_native_tree_refuses_what_fit_refuses(fault):
    """Refused with fit's message, leaving the tree as it was; the native tree's class numbers
    stand in for the labels fit saw."""
    X, y = load_wine(return_X_y=True)
    case = BAD_SAMPLES[fault]
    labels = case.get("y", lambda y: y)(y)
    weights = None if "w" not in case else np.r_[case["w"], np.ones(len(y) - 1)]
    tree = OrvexTreeClassifier(max_depth=2, n_sweeps=0).fit(X, y).tree_
    before = tree.to_dict()
    with pytest.raises(ValueError, match=case["match"]):
        refine(tree, X, labels, weights)
    assert tree.to_dict() == before
    if not case.get("native_only"):
        with pytest.raises(ValueError, match=case["match"]):
            OrvexTreeClassifier(max_depth=2).fit(X, labels, weights)


def test_regression_targets_are_checked_as_fit_checks_them():
    X, y = load_diabetes(return_X_y=True)
    tree = OrvexTreeRegressor(max_depth=2, n_sweeps=0).fit(X, y).tree_
    with pytest.raises(ValueError, match="Input y contains NaN"):
        refine(tree, X, np.r_[np.nan, y[1:]])


@pytest.mark.parametrize("Tree", [DecisionTreeClassifier, DecisionTreeRegressor])
def test_monotonic_constraint_is_refused_not_dropped(Tree):
    X, y = load_breast_cancer(return_X_y=True)
    constrained = Tree(max_depth=3, monotonic_cst=[1] + [0] * (X.shape[1] - 1)).fit(X, y)
    with pytest.raises(ValueError, match="monotonic_cst"):
        refine(constrained, X, y)
    unconstrained = Tree(max_depth=3, monotonic_cst=[0] * X.shape[1]).fit(X, y)
    assert from_sklearn(unconstrained).get_depth() == 3


def test_refine_verbose_stops_at_convergence(capsys):
    X, y = load_wine(return_X_y=True)
    tree = ClassificationOrvexTree(max_depth=2).fit(X, y)
    refine(tree, X, y, n_sweeps=50, verbose=True)
    lines = capsys.readouterr().out.splitlines()
    assert lines[-1].startswith("converged after ")
    assert lines[-2].endswith(", 0 nodes changed")
    assert len(lines) < 51
