"""The exact depth-two search against brute force, and the classifier that grows by it."""

import itertools

import numpy as np
import pytest
from OrvexTrees import best_depth_two_tree
from sklearn.datasets import load_breast_cancer

from orvex import OrvexTreeClassifier
from orvex._exact_subtrees import samples_per_node


def correct(y, w, n_classes):
    return np.bincount(y, weights=w, minlength=n_classes).max() if len(y) else 0.0


def cuts(x):
    present = np.unique(x[np.isfinite(x)]).astype(np.float64)
    found = list((present[:-1] + present[1:]) / 2)
    return found + [np.inf] if (~np.isfinite(x)).any() and len(present) else found


def goes_left(x, threshold):
    return np.isfinite(x) & (x.astype(np.float64) <= threshold)


def splits(X, min_leaf, min_split):
    if len(X) < min_split:
        return
    for feature, threshold in itertools.chain.from_iterable(
            ((f, t) for t in cuts(X[:, f])) for f in range(X.shape[1])):
        left = goes_left(X[:, feature], threshold)
        if left.sum() >= min_leaf and (~left).sum() >= min_leaf:
            yield left


def brute_force(X, y, w, n_classes, min_leaf, min_split, cost, levels=2):
    """Best correct weight less cost per split, over every tree of at most `levels` levels."""
    best = correct(y, w, n_classes)
    if levels == 0:
        return best
    for left in splits(X, min_leaf, min_split):
        best = max(best, sum(
            brute_force(X[side], y[side], w[side], n_classes, min_leaf, min_split, cost,
                        levels - 1) for side in (left, ~left)) - cost)
    return best


def leaves_of(found, X, samples):
    """(samples, splits) of every leaf of a found tree."""
    if found is None:
        return [samples]
    feature, threshold, left, right = found
    to_left = goes_left(X[samples, feature], threshold)
    return leaves_of(left, X, samples[to_left]) + leaves_of(right, X, samples[~to_left])


def split_count(found):
    return 0 if found is None else 1 + split_count(found[2]) + split_count(found[3])


def random_problem(seed):
    rng = np.random.default_rng(seed)
    n, p, k = rng.integers(1, 22), rng.integers(1, 4), int(rng.integers(1, 4))
    X = rng.integers(0, 5, size=(n, p)).astype(np.float32)
    if seed % 3 == 0:
        X[rng.random((n, p)) < 0.2] = [np.nan, np.inf, -np.inf][seed % 9 // 3]
    y = rng.integers(0, k, size=n)
    w = np.ones(n) if seed % 2 else rng.integers(0, 3, size=n).astype(float)
    limits = {"min_samples_leaf": int(rng.integers(1, 4)),
              "min_samples_split": int(rng.choice([2, 2, 6])),
              "split_cost": float(rng.choice([0.0, 0.0, 0.5, 1.5]))}
    return X, y, w, k, limits


@pytest.mark.parametrize("seed", range(240))
def test_search_finds_the_brute_force_optimum_within_its_limits(seed):
    X, y, w, k, limits = random_problem(seed)
    found = best_depth_two_tree(X, y, w, n_classes=k, **limits)
    positive = np.flatnonzero(w > 0)
    leaves = leaves_of(found, X, positive)
    score = sum(correct(y[s], w[s], k) for s in leaves) - limits["split_cost"] * split_count(found)
    optimum = brute_force(X[positive], y[positive], w[positive], k,
                          limits["min_samples_leaf"], limits["min_samples_split"],
                          limits["split_cost"])
    assert score == pytest.approx(optimum, abs=1e-9)
    if found is not None:
        assert min(len(s) for s in leaves) >= limits["min_samples_leaf"]


def larger_problem(seed):
    """More cuts per feature than random_problem, so that the search bounds and skips most of
    them; odd seeds weigh the samples with fractions, whose sums round."""
    rng = np.random.default_rng(seed)
    n, k = 60, 2 + seed % 3
    X = rng.integers(0, 25, size=(n, 3)).astype(np.float32)
    X[:, 2] = X[:, 0] + rng.integers(0, 2, size=n)
    y = ((X[:, 0] > 8) + 2 * (X[:, 1] > 12) + (rng.random(n) < 0.2)).astype(int) % k
    w = rng.random(n).astype(np.float32) + 0.1 if seed % 2 else np.ones(n)
    limits = {"min_samples_leaf": 1 + seed % 4 // 3 * 2, "split_cost": [0.0, 0.3][seed % 5 // 4]}
    return X, y, w, k, limits


@pytest.mark.parametrize("seed", range(12))
def test_search_over_many_cuts_finds_the_brute_force_optimum(seed):
    X, y, w, k, limits = larger_problem(seed)
    found = best_depth_two_tree(X, y, w, n_classes=k, **limits)
    leaves = leaves_of(found, X, np.arange(len(y)))
    score = sum(correct(y[s], w[s], k) for s in leaves) - limits["split_cost"] * split_count(found)
    optimum = brute_force(X, y, w.astype(np.float64), k, limits["min_samples_leaf"], 2,
                          limits["split_cost"])
    assert score == pytest.approx(optimum, rel=1e-12)


def test_search_ties_under_rounding_go_to_the_first_feature():
    rng = np.random.default_rng(3)
    x = rng.integers(0, 20, size=200).astype(np.float32)
    X = np.column_stack([rng.random(200), x, x, rng.random(200)]).astype(np.float32)
    y = ((x > 6) ^ (x > 13)).astype(int)
    w = rng.exponential(size=200).astype(np.float32)
    found = best_depth_two_tree(X, y, w, n_classes=2)
    assert found[0] == 1 and {child[0] for child in found[2:] if child is not None} == {1}


@pytest.mark.parametrize("seed, expected", [
    (285, (0, 2.5, None, None)),
    (828, (0, 0.5, None, None)),
    (102, (0, 4.5, (0, 3.5, None, None), None)),
    (162, (0, 2.5, None, (0, 3.5, None, None))),
])
def test_search_settles_rounding_ties_as_the_full_sweep_does(seed, expected):
    """Weights over 14 decades make sums round, and the last bits pick one of several trees of
    the same exact score: the choice must not depend on which cuts the search scored."""
    rng = np.random.default_rng(seed)
    n, p, k = int(rng.integers(10, 40)), int(rng.integers(1, 4)), int(rng.integers(2, 4))
    X = rng.integers(0, 6, size=(n, p)).astype(np.float32)
    y = rng.integers(0, k, size=n)
    w = (10.0 ** rng.uniform(-14, 0, size=n)).astype(np.float32)
    found = best_depth_two_tree(X, y, w, n_classes=k, min_samples_leaf=int(rng.integers(1, 3)))
    assert found == expected


def test_search_ties_go_to_the_smaller_tree_then_the_first_feature():
    X = np.array([[0, 0], [0, 0], [1, 1], [1, 1]], dtype=np.float32)
    assert best_depth_two_tree(X, [0, 0, 1, 1], n_classes=2) == (0, 0.5, None, None)
    assert best_depth_two_tree(X, [0, 0, 1, 1], n_classes=2, split_cost=2.0) is None
    assert best_depth_two_tree(X, [0, 0, 0, 0], n_classes=2) is None


def test_search_finds_xor_that_greedy_growth_misses():
    rng = np.random.default_rng(0)
    X = rng.random((400, 3)).astype(np.float32)
    y = ((X[:, 0] > 0.5) ^ (X[:, 1] > 0.5)).astype(int)
    found = best_depth_two_tree(X, y, n_classes=2)
    assert {found[0], found[2][0], found[3][0]} == {0, 1}
    exact = OrvexTreeClassifier(max_depth=2, search="exact").fit(X, y)
    greedy = OrvexTreeClassifier(max_depth=2, search="greedy", n_sweeps=0).fit(X, y)
    assert exact.score(X, y) == 1.0 > greedy.score(X, y)


@pytest.mark.parametrize("arguments, message", [
    ({"y": [0, 2], "n_classes": 2}, "label 2 of sample 1 is not below numClasses"),
    ({"y": [0], "n_classes": 2}, "y has 1 entries but X has 2 samples"),
    ({"y": [0, 1], "n_classes": 0}, "n_classes"),
    ({"y": [0, 1], "n_classes": 2, "min_samples_leaf": 0}, "min_samples_leaf"),
    ({"y": [0, 1], "n_classes": 2, "split_cost": -1.0}, "split_cost"),
    ({"y": [0, 1], "n_classes": 2, "sample_weight": [1.0, -1.0]}, "sample_weight"),
])
def test_search_refuses_bad_arguments(arguments, message):
    with pytest.raises(ValueError, match=message):
        best_depth_two_tree(np.zeros((2, 1), dtype=np.float32), **arguments)


@pytest.fixture(scope="module")
def cancer():
    X, y = load_breast_cancer(return_X_y=True)
    X = X.astype(np.float32)
    X[::17, 3] = np.nan
    return X, y


def test_depth_two_classifier_reaches_the_optimum(cancer):
    X, y = cancer
    found = best_depth_two_tree(X, y, n_classes=2)
    optimum = sum(correct(y[s], None, 2) for s in leaves_of(found, X, np.arange(len(y))))
    model = OrvexTreeClassifier(max_depth=2).fit(X, y)
    assert model.score(X, y) * len(y) == pytest.approx(optimum)
    greedy = OrvexTreeClassifier(max_depth=2, search="greedy").fit(X, y)
    assert model.score(X, y) > greedy.score(X, y)


@pytest.mark.parametrize("depth", [3, 5])
def test_lookahead_start_never_loses_training_accuracy_and_keeps_limits(cancer, depth):
    """The lookahead tree replaces the greedy one only when it classifies more correctly."""
    X, y = cancer
    settings = {"max_depth": depth, "min_samples_leaf": 4, "n_sweeps": 0, "n_restarts": 0}
    searched = OrvexTreeClassifier(search="exact", **settings).fit(X, y)
    greedy = OrvexTreeClassifier(search="greedy", **settings).fit(X, y)
    assert searched.score(X, y) >= greedy.score(X, y)
    assert searched.get_depth() <= depth
    leaf_sizes = np.bincount(searched.apply(X))
    assert leaf_sizes[leaf_sizes > 0].min() >= 4


def test_sample_walk_agrees_with_the_native_one(cancer):
    X, y = cancer
    model = OrvexTreeClassifier(max_depth=4).fit(X, y)
    reached, depth = samples_per_node(model.tree_.nodes, model.tree_.root, X)
    leaves = model.apply(X)
    for node, samples in reached.items():
        if model.tree_.nodes[node]["is_leaf"]:
            np.testing.assert_array_equal(np.flatnonzero(leaves == node), np.sort(samples))
    assert max(depth.values()) == model.get_depth()


@pytest.mark.parametrize("settings", [
    {"max_depth": None}, {"max_depth": 1}, {"max_depth": 3, "max_branches": 3},
    {"max_depth": 3, "max_leaf_nodes": 5},
])
def test_search_is_skipped_where_it_does_not_apply(cancer, settings):
    X, y = cancer
    exact = OrvexTreeClassifier(search="exact", **settings).fit(X, y)
    greedy = OrvexTreeClassifier(search="greedy", **settings).fit(X, y)
    assert exact.tree_.nodes == greedy.tree_.nodes
