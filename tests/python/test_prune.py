"""prune: unreachable children and one-child routings go, predictions stay."""

import numpy as np
import pytest
from sklearn.datasets import load_breast_cancer, load_diabetes

from orvex import OrvexTreeClassifier, OrvexTreeRegressor, prune
from OrvexTrees import ClassificationOrvexTree


def hand_built():
    """Root 0 sends every bin of feature 0 to child 1 (so child 2 is unreachable); node 1 routes
    feature 1 with three children, one of which no bin leads to; node 4 is a categorical
    routing whose bins all go to one leaf."""
    tree = ClassificationOrvexTree()
    tree.build(
        [[1, 2], [3, 4, 5], [], [], [6, 7], [], [], []],
        [[5, 5], [4, 4], [1, 1], [3, 0], [1, 4], [0, 0], [1, 3], [0, 1]],
    )
    tree.set_univariate_routing(0, 0, [0.0], bin_to_partition=[0, 0, 0])
    tree.set_univariate_routing(1, 1, [1.0, 2.0], bin_to_partition=[0, 1, 1, 0])
    tree.set_categorical_routing(4, [2], bin_to_partition=[0, 0, 0])
    return tree


def grid():
    values = np.array([-1.0, 0.0, 0.5, 1.0, 1.5, 2.0, 3.0, np.nan])
    return np.array(np.meshgrid(values, values, values)).reshape(3, -1).T


def test_hand_built_tree_is_pruned_to_its_live_structure():
    tree = hand_built()
    before = tree.predict_proba(grid())
    prune(tree)
    np.testing.assert_array_equal(tree.predict_proba(grid()), before)
    assert [node["children"] for node in tree.nodes] == [[1, 2], [], []]
    assert tree.nodes[0]["routing_features"] == [1]
    assert tree.nodes[0]["class_weights"] == [4, 4]


def test_pruning_a_pruned_tree_changes_nothing():
    tree = prune(hand_built())
    pruned = tree.to_dict()
    assert prune(tree).to_dict() == pruned


@pytest.mark.parametrize("Estimator, data", [(OrvexTreeClassifier, load_breast_cancer),
                                             (OrvexTreeRegressor, load_diabetes)])
@pytest.mark.parametrize("penalty", [0.0, 0.002, 0.05])
def test_refined_trees_keep_their_predictions(Estimator, data, penalty):
    X, y = data(return_X_y=True)
    model = Estimator(max_depth=4, max_branches=4, penalty=penalty).fit(X, y)
    before, nodes = model.predict(X), model.tree_.node_count
    assert prune(model) is model
    np.testing.assert_array_equal(model.predict(X), before)
    assert model.tree_.node_count <= nodes


def test_routing_without_rules_is_refused():
    tree = ClassificationOrvexTree()
    tree.build([[1, 2], [], []], [[1, 1], [1, 0], [0, 1]])
    with pytest.raises(ValueError, match="node 0 has no routing that can be rebuilt"):
        prune(tree)


def test_a_chain_thousands_of_levels_deep_is_pruned():
    """Inner node 2k routes feature 0 at cut k to leaf 2k+1 or on down; every third one sends
    both bins of values to the same side, and gives way to it."""
    depth = 3000
    children = [[i + 1, i + 2] if i % 2 == 0 and i < 2 * depth else []
                for i in range(2 * depth + 1)]
    tree = ClassificationOrvexTree()
    tree.build(children, [[1, 1]] * len(children))
    for k in range(depth):
        bins = [1, 1, 1] if k % 3 == 0 else [0, 1, 0]
        tree.set_univariate_routing(2 * k, 0, [float(k)], bin_to_partition=bins)
    X = np.arange(-1, depth + 1, 0.5, dtype=np.float32)[:, None]
    before = tree.predict_proba(X)
    prune(tree)
    np.testing.assert_array_equal(tree.predict_proba(X), before)
    assert tree.node_count == 2 * (depth - depth // 3) + 1
