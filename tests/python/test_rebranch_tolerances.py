"""Rebranch at the edges of its comparisons and tolerances: hand-built stumps whose refined
routing and leaves are worked out by hand, each case sitting where a shifted tolerance or a
flipped comparison would give another tree."""

import numpy as np
import pytest

import OrvexTrees  # registers the tree classes Rebranch recognises
import Rebranch

Reg = OrvexTrees.RegressionOrvexTree
refine = Rebranch.Rebranch

X_PAIRS = np.array([[-1.0], [-1.0], [1.0], [1.0]], dtype=np.float32)


def regression_stump(criterion, left, right, cut):
    """Root routed on feature 0 (x <= cut to child 0) over two leaves with the given values."""
    tree = Reg(criterion=criterion)
    tree.build([[1, 2], [], []], [left, left, right])
    tree.set_univariate_routing(0, 0, [cut])
    return tree


# Leaf gaps whose loss difference for each sample is twice, or half, the care tolerance
# (|best reward| + 1) * 1e-9, the best reward being 0: the loss is the squared or the absolute
# error, so the squared-error gaps are square roots.
CARE_EDGES = {
    "squared_above": ("squared_error", np.sqrt(2e-9), True),
    "squared_below": ("squared_error", np.sqrt(5e-10), False),
    "absolute_above": ("absolute_error", 2e-9, True),
    "absolute_below": ("absolute_error", 5e-10, False),
}


@pytest.mark.parametrize("criterion, gap, cares", CARE_EDGES.values(), ids=CARE_EDGES.keys())
def test_a_sample_cares_once_its_losses_differ_by_more_than_the_tolerance(criterion, gap, cares):
    """Two samples at x = -1 with target 0 and two at x = 1 with target `gap`, all sent to the
    leaf predicting 0 while the other leaf predicts `gap`. Where the losses differ by more than
    the tolerance every sample cares, and the cut at 0 (score 0) beats the present and the
    constant routing (each minus half the loss difference): it is installed and the leaves are
    refit to the targets that reach them. Below the tolerance no sample cares and the tree is
    left as it was."""
    gap = np.float32(gap)
    y = np.array([0.0, 0.0, gap, gap], dtype=np.float32)
    tree = regression_stump(criterion, 0.0, float(gap), cut=5000.0)
    refine(tree, X_PAIRS, y, n_runs=1)
    root = tree.nodes[0]
    assert root["bin_to_partition"] == [0, 1, 0]
    assert [node["value"] for node in tree.nodes[1:]] == [0.0, float(gap)]
    if cares:
        assert root["thresholds"] == [0.0, np.inf]
        assert np.array_equal(tree.predict(X_PAIRS), y.astype(np.float64))
    else:
        assert root["thresholds"] == [5000.0, np.inf]
        assert np.array_equal(tree.predict(X_PAIRS), np.zeros(4))


def test_a_loss_difference_equal_to_the_tolerance_does_not_make_a_sample_care():
    """Samples with target 0 routed to the leaf predicting 1e-9 while the other leaf predicts 0:
    their absolute errors differ by exactly the tolerance (0 + 1) * 1e-9, which is not more, so
    nothing cares and the tree keeps its routing. Were they to care, the constant routing to
    the other leaf would win and every prediction would become 0."""
    X = np.ones((4, 1), dtype=np.float32)
    tree = regression_stump("absolute_error", 1e-9, 0.0, cut=5000.0)
    refine(tree, X, np.zeros(4, dtype=np.float32), n_runs=1)
    assert tree.nodes[0]["thresholds"] == [5000.0, np.inf]
    assert tree.nodes[0]["bin_to_partition"] == [0, 1, 0]
    assert np.array_equal(tree.predict(X), np.full(4, 1e-9))
