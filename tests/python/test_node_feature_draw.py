"""The native fit's per-node feature draw (max_features, feature_seed): off, it leaves the tree
as it was; on, every node routes on the best of its own candidates, falls back on the other
features when no candidate splits, and the tree follows from the seed alone."""

import numpy as np
import pytest
from OrvexTrees import ClassificationOrvexTree, RegressionOrvexTree

from orvex import tree_to_json


@pytest.fixture(scope="module")
def samples():
    rng = np.random.default_rng(7)
    X = rng.normal(size=(600, 6)).astype(np.float32)
    y = (X[:, 0] + X[:, 1] - X[:, 2] + 0.5 * rng.normal(size=len(X)) > 0).astype(np.uint64)
    return X, y


def grown(X, y, Tree=ClassificationOrvexTree, n_threads=1, **draw):
    return tree_to_json(Tree(max_depth=5, max_branches=3).fit(X, y, n_threads=n_threads, **draw))


@pytest.mark.parametrize("draw", [{"max_features": None}, {"max_features": 6},
                                  {"max_features": 50, "feature_seed": 9}])
def test_a_draw_of_every_feature_is_no_draw(samples, draw):
    X, y = samples
    assert grown(X, y, **draw) == grown(X, y)


def test_the_tree_follows_from_the_seed_whatever_the_threads(samples):
    X, y = samples
    trees = {grown(X, y, n_threads=n, max_features=2, feature_seed=5) for n in (1, 2, 3)}
    assert len(trees) == 1
    assert trees != {grown(X, y)}
    assert grown(X, y, max_features=2, feature_seed=6) not in trees


def test_every_node_draws_its_own_candidates(samples):
    """With one candidate per node, the root's feature is uniform over the seeds, and one tree
    routes on several features: a draw per tree would give one."""
    X, y = samples
    tree = ClassificationOrvexTree(max_depth=4, max_branches=2)
    roots, mixed = [], 0
    for seed in range(120):
        nodes = tree.fit(X, y, max_features=1, feature_seed=seed).nodes
        roots.append(nodes[tree.root]["routing_features"][0])
        mixed += len({node["routing_features"][0] for node in nodes
                      if node["routing_features"]}) > 1
    counts = np.bincount(roots, minlength=6)
    assert counts.min() >= 8, counts  # 20 expected per feature
    assert mixed >= 100


def test_a_feature_constant_in_the_node_uses_up_no_draw():
    """Features 0 to 3 are constant, 4 splits the samples a little and 5 well. With one draw
    per node the root's candidate is 4 or 5 alike, as in scikit-learn's trees; were a constant
    feature a draw, its node would fall back on the best other, 5, and 4 would win a sixth."""
    rng = np.random.default_rng(2)
    X = np.ones((400, 6), np.float32)
    X[:, 4:] = rng.normal(size=(400, 2))
    y = (X[:, 5] + 0.2 * X[:, 4] > 0).astype(np.uint64)
    tree = ClassificationOrvexTree(max_depth=1, max_branches=2)
    roots = [tree.fit(X, y, max_features=1, feature_seed=seed).nodes[tree.root]
             ["routing_features"][0] for seed in range(200)]
    assert 70 <= roots.count(4) <= 130, roots.count(4)  # 100 expected; 33 if constants counted


@pytest.mark.parametrize("Tree", [ClassificationOrvexTree, RegressionOrvexTree])
def test_a_node_whose_candidates_cannot_split_it_searches_the_others(Tree):
    """Only feature 3 varies: every node must fall back on it, and the tree is the full
    search's for every seed."""
    rng = np.random.default_rng(1)
    X = np.ones((300, 5), np.float32)
    X[:, 3] = rng.normal(size=300)
    y = (X[:, 3] > 0.3).astype(np.uint64 if Tree is ClassificationOrvexTree else np.float32)
    full = grown(X, y, Tree)
    assert all(grown(X, y, Tree, max_features=1, feature_seed=s) == full for s in range(5))


@pytest.mark.parametrize("draw, message", [
    ({"max_features": 0}, "max_features must be None or an integer >= 1"),
    ({"max_features": 1.5}, "max_features must be None or an integer >= 1"),
    ({"feature_seed": -1}, "feature_seed must be an integer >= 0"),
    ({"feature_seed": None}, "feature_seed must be an integer >= 0"),
])
def test_draw_arguments_are_checked(samples, draw, message):
    X, y = samples
    with pytest.raises((ValueError, TypeError), match=message):
        ClassificationOrvexTree().fit(X, y, **draw)
