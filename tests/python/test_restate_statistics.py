"""restate_statistics: a tree keeps its routings and takes the statistics of other samples."""

import numpy as np
import pytest
from OrvexTrees import ClassificationOrvexTree, RegressionOrvexTree
from sklearn.datasets import load_breast_cancer, load_diabetes

KINDS = [
    (ClassificationOrvexTree, "gini", load_breast_cancer),
    (RegressionOrvexTree, "squared_error", load_diabetes),
    (RegressionOrvexTree, "absolute_error", load_diabetes),
]


@pytest.mark.parametrize("cls, criterion, data", KINDS)
def test_restating_with_the_growth_weights_gives_the_fitted_tree(cls, criterion, data):
    X, y = data(return_X_y=True)
    X = X.astype(np.float32)
    bootstrap = np.random.default_rng(0).poisson(1.0, len(y)).astype(np.float32)

    def grown():
        return cls(criterion=criterion, max_depth=3, max_branches=3).fit(X, y, bootstrap)

    tree = grown()
    tree.restate_statistics(X, y)
    assert tree.nodes != grown().nodes
    tree.restate_statistics(X, y, sample_weight=bootstrap)
    assert tree.to_dict() == grown().to_dict()


def test_restated_class_weights_are_the_leaf_totals():
    X, y = load_breast_cancer(return_X_y=True)
    weights = np.random.default_rng(1).exponential(size=len(y))
    tree = ClassificationOrvexTree(max_depth=3).fit(X, y)
    tree.restate_statistics(X, y, sample_weight=weights)
    leaves = tree.apply(X)
    for leaf in np.unique(leaves):
        expected = np.bincount(y[leaves == leaf], weights=weights[leaves == leaf], minlength=2)
        np.testing.assert_allclose(tree.nodes[leaf]["class_weights"], expected, rtol=1e-6)


@pytest.mark.parametrize("X, y, error, message", [
    (np.zeros((4, 3)), [0, 1, 0, 1], ValueError, "X has 3 features but the tree was fitted on 2"),
    (np.zeros((4, 2)), [0, 1, 0, 2], ValueError, "label 2 of sample 3 is not below numClasses"),
    (np.zeros((4, 2)), [0, 1], ValueError, "y has 2 entries but X has 4 samples"),
])
def test_restating_refuses_mismatched_samples_and_keeps_the_tree(X, y, error, message):
    tree = ClassificationOrvexTree(max_depth=2).fit([[0, 0], [1, 1], [0, 1], [1, 0]], [0, 1, 0, 1])
    before = tree.to_dict()
    with pytest.raises(error, match=message):
        tree.restate_statistics(X, y)
    assert tree.to_dict() == before


def test_unfitted_tree_cannot_be_restated():
    with pytest.raises(RuntimeError, match="not fitted"):
        RegressionOrvexTree().restate_statistics([[0.0]], [1.0])
