"""Refinement with lambda_ = 0 never makes a tree worse on the data it is refined on: after every
sweep the weighted training accuracy of a classification tree does not fall and the weighted
error of a regression tree does not rise (up to the care tolerance), for random trees with
several children per node and random data, missing values included.

Example counts and settings come from property_settings."""

import numpy as np
from hypothesis import given
from hypothesis import strategies as st

from property_settings import PROPERTIES
import OrvexTrees
import Rebranch

SWEEPS = 3


@st.composite
def problems(draw):
    """A fitted multi-way tree, data to refine it on (other labels than it was fitted on) and
    positive weights."""
    rng = np.random.default_rng(draw(st.integers(0, 2**32 - 1)))
    n = draw(st.integers(10, 300))
    n_features = draw(st.integers(1, 4))
    # Few distinct values make ties and equal rewards common; many make every cut different.
    levels = draw(st.sampled_from([4, 16, None]))
    X = rng.normal(size=(n, n_features))
    if levels is not None:
        X = np.round(X * levels / 4) / (levels / 4)
    X = X.astype(np.float32)
    if draw(st.booleans()):
        X[rng.random(X.shape) < 0.05] = np.nan
    n_classes = draw(st.integers(2, 4))
    score = np.nan_to_num(X[:, 0]) + rng.normal(scale=draw(st.sampled_from([0.3, 1.0])), size=n)
    labels = np.digitize(score, np.linspace(-1, 1, n_classes - 1)).astype(np.uint64)
    refit_labels = np.where(rng.random(n) < 0.3, rng.integers(0, n_classes, n), labels)
    settings = dict(max_depth=draw(st.integers(1, 3)), max_branches=draw(st.sampled_from([3, 4])))
    weights = rng.integers(1, 4, size=n).astype(np.float32)
    return X, labels, refit_labels.astype(np.uint64), score.astype(np.float32), settings, weights


def after_each_sweep(tree, X, y, weights, measure):
    scores = [measure(tree)]
    for _ in range(SWEEPS):
        Rebranch.Rebranch(tree, X, y, sample_weight=weights, n_runs=1, lambda_=0.0)
        scores.append(measure(tree))
    return scores


@PROPERTIES
@given(problems(), st.sampled_from(["gini", "entropy"]))
def test_training_accuracy_of_multiway_classification_trees_never_falls(problem, criterion):
    X, labels, refit_labels, _, settings, w = problem
    tree = OrvexTrees.ClassificationOrvexTree(criterion=criterion, n_classes=4, **settings)
    tree.fit(X, labels)
    accuracy = lambda t: float(np.sum(w * (t.predict(X) == refit_labels)))
    scores = after_each_sweep(tree, X, refit_labels, w, accuracy)
    assert scores == sorted(scores), scores


@PROPERTIES
@given(problems(), st.sampled_from(["squared_error", "absolute_error"]))
def test_training_error_of_multiway_regression_trees_never_rises(problem, criterion):
    X, _, _, score, settings, w = problem
    tree = OrvexTrees.RegressionOrvexTree(criterion=criterion, **settings)
    tree.fit(X, score)
    targets = (score + np.where(np.nan_to_num(X[:, -1]) > 0, 2.0, -2.0)).astype(np.float32)

    def error(t):
        residual = t.predict(X) - targets.astype(np.float64)
        loss = residual**2 if criterion == "squared_error" else np.abs(residual)
        return float(np.sum(w * loss))

    errors = after_each_sweep(tree, X, targets, w, error)
    slack = 1e-9 * (errors[0] + w.sum())
    assert all(b <= a + slack for a, b in zip(errors, errors[1:])), errors
