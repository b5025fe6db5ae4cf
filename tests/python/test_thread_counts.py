"""Thread counts chosen per call: the trees' refine method and fit's n_threads, the estimators'
n_jobs and orvex.refine's. The tree is the same for every count."""

import joblib
import numpy as np
import pytest
from OrvexTrees import ClassificationOrvexTree, RegressionOrvexTree
from Rebranch import Rebranch
from sklearn.tree import DecisionTreeClassifier

import orvex
from orvex import OrvexTreeClassifier, OrvexTreeRegressor


@pytest.fixture(scope="module")
def interaction():
    """Enough samples and features that every count above one splits the walks and the
    candidate training into blocks."""
    rng = np.random.default_rng(0)
    X = rng.normal(size=(3000, 6)).astype(np.float32)
    signal = X[:, 0] * X[:, 1] + 0.5 * X[:, 2]
    labels = (signal + rng.normal(scale=0.5, size=3000) > 0).astype(np.uint64)
    targets = (signal + rng.normal(scale=0.5, size=3000)).astype(np.float32)
    return X, labels, targets


def _grown(kind, X, labels, targets):
    if kind == "classification":
        return ClassificationOrvexTree(max_depth=5, max_branches=3).fit(X, labels), labels
    return RegressionOrvexTree(max_depth=5, max_branches=3).fit(X, targets), targets


@pytest.mark.parametrize("kind", ["classification", "regression"])
def test_refine_method_matches_rebranch_on_every_thread_count(interaction, kind):
    X, labels, targets = interaction
    reference, y = _grown(kind, X, labels, targets)
    grown = reference.to_dict()
    Rebranch(reference, X, y, n_runs=4, lambda_=1e-4)
    assert reference.to_dict() != grown
    for threads in (1, 2, 3):
        tree, _ = _grown(kind, X, labels, targets)
        assert tree.refine(X, y, n_runs=4, lambda_=1e-4, n_threads=threads) is tree
        assert tree.to_dict() == reference.to_dict(), f"{threads} threads"


@pytest.mark.parametrize("n_threads, shown", [(0, "0"), (-2, "-2"), (True, "bool"),
                                              (2.0, "float"), ("2", "str"), (None, "NoneType")])
def test_thread_counts_other_than_positive_integers_are_refused(interaction, n_threads, shown):
    X, labels, targets = interaction
    tree, y = _grown("classification", X, labels, targets)
    before = tree.to_dict()
    for call, name in ((tree.refine, "refine"), (tree.fit, "fit")):
        expected = rf"^{name}: n_threads must be a positive integer \(got {shown}\)$"
        with pytest.raises(ValueError, match=expected):
            call(X, y, n_threads=n_threads)
    assert tree.to_dict() == before


def _message(call):
    with pytest.raises(Exception) as raised:
        call()
    return type(raised.value), str(raised.value)


@pytest.mark.parametrize("fault", ["unfitted", "width", "y_length", "weights_length", "label",
                                   "X_ndim"])
def test_refine_method_refuses_what_rebranch_refuses_with_its_message(interaction, fault):
    X, labels, targets = interaction
    tree, y = _grown("classification", X, labels, targets)
    arguments = {"X": X, "y": y, "sample_weight": None}
    if fault == "unfitted":
        tree = ClassificationOrvexTree()
    elif fault == "width":
        arguments["X"] = np.ascontiguousarray(X[:, :3])
    elif fault == "y_length":
        arguments["y"] = y[:-1]
    elif fault == "weights_length":
        arguments["sample_weight"] = np.ones(5, np.float32)
    elif fault == "label":
        arguments["y"] = np.where(y == 1, 7, y).astype(np.uint64)
    else:
        arguments["X"] = X[0]
    from_rebranch = _message(lambda: Rebranch(tree, **arguments, n_runs=2))
    method = ClassificationOrvexTree.refine
    assert _message(lambda: method(tree, **arguments, n_runs=2, n_threads=2)) == from_rebranch


@pytest.fixture(scope="module")
def estimator_data(interaction):
    X, labels, targets = interaction
    return X[:1500], labels[:1500], targets[:1500]


@pytest.mark.parametrize("make, target", [
    (lambda n_jobs: OrvexTreeClassifier(max_depth=4, n_jobs=n_jobs), 1),
    (lambda n_jobs: OrvexTreeRegressor(max_depth=4, n_jobs=n_jobs), 2),
], ids=["classifier", "regressor"])
def test_fitted_trees_are_the_same_for_every_n_jobs(estimator_data, make, target):
    X, y = estimator_data[0], estimator_data[target]
    trees = [make(n_jobs).fit(X, y).tree_.to_dict() for n_jobs in (None, 1, 2, -1)]
    assert all(tree == trees[0] for tree in trees[1:])


class _RecordedThreads:
    """Wraps a native tree class's fit and refine to record the n_threads they are given."""

    def __init__(self, monkeypatch, tree_class):
        self.counts = {"fit": [], "refine": []}
        for name in self.counts:
            monkeypatch.setattr(tree_class, name, self._recording(name, getattr(tree_class, name)))

    def _recording(self, name, method):
        def call(tree, *args, n_threads, **kwargs):
            self.counts[name].append(n_threads)
            return method(tree, *args, n_threads=n_threads, **kwargs)
        return call


@pytest.mark.parametrize("n_jobs, threads", [
    (None, 1), (3, 3), (-1, joblib.cpu_count()), (-2, max(joblib.cpu_count() - 1, 1)),
    (-10**6, 1),
])
def test_n_jobs_reaches_growth_and_refinement(monkeypatch, estimator_data, n_jobs, threads):
    X, labels, _ = estimator_data
    recorded = _RecordedThreads(monkeypatch, ClassificationOrvexTree)
    OrvexTreeClassifier(max_depth=3, search="greedy", n_restarts=1, n_jobs=n_jobs).fit(X, labels)
    assert recorded.counts == {"fit": [threads] * 2, "refine": [threads] * 2}

    recorded.counts = {"fit": [], "refine": []}
    sklearn_tree = DecisionTreeClassifier(max_depth=3).fit(X, labels)
    orvex.refine(sklearn_tree, X, labels, n_jobs=n_jobs)
    assert recorded.counts == {"fit": [], "refine": [threads]}


@pytest.mark.parametrize("estimator", [OrvexTreeClassifier, OrvexTreeRegressor])
@pytest.mark.parametrize("n_jobs", [0, 1.5, "2"])
def test_n_jobs_other_than_nonzero_integers_is_refused(estimator_data, estimator, n_jobs):
    X, labels, _ = estimator_data
    with pytest.raises(ValueError, match="'n_jobs' parameter"):
        estimator(n_jobs=n_jobs).fit(X, labels)


@pytest.mark.parametrize("n_jobs", [0, 1.5, True])
def test_refine_function_refuses_n_jobs_other_than_nonzero_integers(estimator_data, n_jobs):
    X, labels, _ = estimator_data
    sklearn_tree = DecisionTreeClassifier(max_depth=2).fit(X, labels)
    with pytest.raises(ValueError, match="n_jobs must be None or a nonzero integer"):
        orvex.refine(sklearn_tree, X, labels, n_jobs=n_jobs)
