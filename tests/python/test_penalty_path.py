"""penalty_path: the weakest-link breakpoints of the tree fitted at penalty 0, and how trees
refined at those penalties relate to them."""

import numpy as np
import pytest
from sklearn.base import clone
from sklearn.datasets import load_breast_cancer, load_diabetes, load_wine
from sklearn.model_selection import GridSearchCV

from orvex import OrvexTreeClassifier, OrvexTreeRegressor, prune
from orvex._refinement import training_loss

CASES = {
    # The exact search weighs the penalty while it grows, so the tree refinement starts from
    # depends on it; the relation between path and refined trees holds for the greedy start.
    "binary classifier": (OrvexTreeClassifier(max_depth=4, search="greedy"), load_breast_cancer),
    "3-way classifier": (OrvexTreeClassifier(max_depth=3, max_branches=3), load_wine),
    "squared error": (OrvexTreeRegressor(max_depth=4), load_diabetes),
    "absolute error": (OrvexTreeRegressor(max_depth=3, criterion="absolute_error"), load_diabetes),
    "binary regressor": (OrvexTreeRegressor(max_depth=4, max_branches=2, min_samples_leaf=5),
                         load_diabetes),
}


@pytest.fixture(params=list(CASES), scope="module")
def case(request):
    estimator, data = CASES[request.param]
    X, y = data(return_X_y=True)
    return estimator, X, y, estimator.penalty_path(X, y)


def test_path_runs_from_the_fitted_tree_to_one_leaf(case):
    estimator, X, y, path = case
    fitted = prune(estimator.fit(X, y))
    assert path.penalties[0] == 0.0
    assert np.all(np.diff(path.penalties) > 0)
    assert np.all(np.diff(path.losses) >= 0)
    assert np.all(np.diff(path.n_leaves) < 0)
    assert path.n_leaves[0] <= fitted.get_n_leaves() and path.n_leaves[-1] == 1
    features, targets, _ = fitted.refinement_inputs(X, y, None)
    _, loss = training_loss(fitted.tree_, features, targets, None)
    assert path.losses[0] == pytest.approx(loss, rel=1e-6)


def test_penalty_does_not_see_the_estimators_own_setting():
    X, y = load_breast_cancer(return_X_y=True)
    path = OrvexTreeClassifier(max_depth=3).penalty_path(X, y)
    penalised = OrvexTreeClassifier(max_depth=3, penalty=0.05)
    np.testing.assert_array_equal(penalised.penalty_path(X, y).penalties, path.penalties)
    assert not hasattr(penalised, "tree_")


@pytest.mark.parametrize("name", ["binary classifier", "binary regressor"])
def test_each_breakpoint_trades_loss_for_routings_at_its_penalty(name):
    """Consecutive trees cost the same at the breakpoint between them: the loss gained equals the
    penalty times the routings removed (leaves removed, for binary trees)."""
    estimator, data = CASES[name]
    path = estimator.penalty_path(*data(return_X_y=True))
    removed = -np.diff(path.n_leaves)
    np.testing.assert_allclose(np.diff(path.losses), path.penalties[1:] * removed, rtol=1e-6)


@pytest.mark.parametrize("name", ["binary classifier", "squared error", "absolute error",
                                  "binary regressor"])
def test_refined_trees_keep_at_least_the_paths_leaves(name):
    """Refinement drops a routing when it beats sending every sample to one child by no more than
    the penalty, and that child keeps its own prediction while the choice is made; a collapsed
    leaf predicts from all the samples, a better alternative, so the path collapses sooner.
    Not a law for classification: a child with routings of its own can be a better alternative
    than the leaf, so with three branches, or with the ten classes of digits, refinement may
    keep fewer leaves than the path."""
    estimator, data = CASES[name]
    X, y = data(return_X_y=True)
    path = estimator.penalty_path(X, y)
    for penalty, leaves in zip(path.penalties, path.n_leaves):
        refined = prune(clone(estimator).set_params(penalty=penalty).fit(X, y))
        assert refined.get_n_leaves() >= leaves, penalty


def test_grid_search_over_the_path_runs():
    X, y = load_breast_cancer(return_X_y=True)
    estimator = OrvexTreeClassifier(max_depth=3)
    penalties = estimator.penalty_path(X, y).penalties
    search = GridSearchCV(estimator, {"penalty": penalties}, cv=3).fit(X, y)
    assert search.best_params_["penalty"] in penalties


def test_weights_count_in_the_loss():
    X, y = load_breast_cancer(return_X_y=True)
    estimator = OrvexTreeClassifier(max_depth=3)
    doubled = estimator.penalty_path(X, y, sample_weight=np.full(len(y), 2.0))
    np.testing.assert_allclose(doubled.penalties, estimator.penalty_path(X, y).penalties)
    skewed = estimator.penalty_path(X, y, sample_weight=np.where(y == 1, 5.0, 1.0))
    assert skewed.losses[-1] == pytest.approx((y == 0).sum() / (len(y) + 4 * (y == 1).sum()))


def test_path_without_sweeps_is_refused():
    X, y = load_diabetes(return_X_y=True)
    with pytest.raises(ValueError, match="n_sweeps=0"):
        OrvexTreeRegressor(n_sweeps=0).penalty_path(X, y)
