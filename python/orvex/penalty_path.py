"""The pruning path over `penalty`: the penalties at which a fitted tree would lose routings, found
by weakest-link pruning as in scikit-learn's `cost_complexity_pruning_path`.

Rebranch keeps a routing only when its total weighted reward beats sending every sample to one
child by more than `penalty` times the total training weight, and the reward it counts is minus
the loss the estimator is judged by: correct classifications (weighted), or minus the squared or
absolute error. Summed over the tree that is the cost

    loss(T) / W + penalty * (number of non-constant routings of T),

with loss(T) the total weighted training loss and W the total training weight. Collapsing the
subtree under node t to one leaf removes its r(t) routings and adds loss(t) - loss(T_t), so it
lowers the cost once

    penalty >= (loss(t) - loss(T_t)) / W / r(t),

the effective penalty of t. Pruning the weakest link (the smallest effective penalty) again and
again gives the nested trees of the path and the penalties where one gives way to the next.
A node's routings are counted, not its leaves: a three-way routing costs what a binary one does.

Refinement itself decides node by node, bottom-up, against sending every sample to one child
whose subtree and predictions stay as they are. For a child that is a leaf this alternative is
worse than the collapsed leaf (its prediction comes from part of the samples), so refinement
keeps routings the path has dropped; for a child with routings of its own it can be better (the
child's subtree still splits the samples), so refinement may drop a routing whose subtree the
path keeps. The path is the exact weakest-link sequence of the tree at penalty 0, and a guide to
refinement's trees, not their prediction.
"""

from __future__ import annotations

from typing import Any

import numpy as np
from numpy.typing import ArrayLike, NDArray
from OrvexTrees import ClassificationOrvexTree
from sklearn.base import clone
from sklearn.utils import Bunch

from orvex._refinement import NativeTree
from orvex._tree_measures import Nodes, weighted_impurities
from orvex.pruning import prune

# Effective penalties this close (relative) are one breakpoint: their difference is rounding.
_SAME_BREAKPOINT = 1e-9


def penalty_path(
    estimator: Any, X: ArrayLike, y: ArrayLike, sample_weight: ArrayLike | None = None
) -> Bunch:
    """Fits a copy of the estimator at penalty 0 and returns its pruning path; see
    `OrvexTreeBase.penalty_path`."""
    if estimator.n_sweeps == 0:
        raise ValueError("penalty_path: with n_sweeps=0 no refinement runs, so the penalty "
                         "changes nothing")
    fitted = prune(clone(estimator).set_params(penalty=0.0).fit(X, y, sample_weight))
    features, targets, weights = fitted.refinement_inputs(X, y, sample_weight)
    tree = fitted.tree_
    unit = np.ones(len(features)) if weights is None else weights.astype(np.float64)
    losses = weighted_impurities(
        tree.nodes, tree.root, tree.apply(features).astype(np.intp), targets, unit,
        _refined_loss(tree),
    )
    total_weight = unit.sum() if unit.sum() > 0 else float(len(features))
    return _weakest_link_path(_Subtrees(tree.nodes, tree.root, losses), total_weight)


def _refined_loss(tree: NativeTree) -> str:
    """The loss whose reward refinement maximises: misclassification whatever the growth
    criterion, the regressor's own criterion otherwise."""
    return "misclassification" if isinstance(tree, ClassificationOrvexTree) else tree.criterion


class _Subtrees:
    """The fitted tree's reachable nodes with what pruning needs: each node's loss as one leaf,
    and, for the tree as pruned so far, each subtree's loss and routings."""

    def __init__(self, nodes: Nodes, root: int, leaf_losses: NDArray[np.float64]) -> None:
        self.nodes = nodes
        self.root = root
        self.leaf_losses = leaf_losses
        self.collapsed: set[int] = set()
        self.subtree_losses: dict[int, float] = {}
        self.routings: dict[int, int] = {}
        self._measure(root)

    def _measure(self, node: int) -> None:
        children = self.nodes[node]["children"]
        if node in self.collapsed or not children:
            self.subtree_losses[node], self.routings[node] = float(self.leaf_losses[node]), 0
            return
        for child in children:
            self._measure(child)
        self.subtree_losses[node] = sum(self.subtree_losses[child] for child in children)
        self.routings[node] = 1 + sum(self.routings[child] for child in children)

    def inner_nodes(self) -> list[int]:
        return [node for node, routings in self.routings.items() if routings > 0]

    def effective_penalty(self, node: int, total_weight: float) -> float:
        gain = self.leaf_losses[node] - self.subtree_losses[node]
        return max(gain, 0.0) / total_weight / self.routings[node]

    def collapse(self, nodes: list[int]) -> None:
        self.collapsed.update(nodes)
        self.subtree_losses.clear()
        self.routings.clear()
        self._measure(self.root)

    def leaf_count(self) -> int:
        return sum(routings == 0 for routings in self.routings.values())


def _weakest_link_path(subtrees: _Subtrees, total_weight: float) -> Bunch:
    """Collapses the weakest links, all of one breakpoint at once, until one leaf is left; the
    first entry is the tree at penalty 0, after the links that gain nothing."""
    penalties, losses, n_leaves = [], [], []
    penalty = 0.0
    while True:
        inner = subtrees.inner_nodes()
        effective = {node: subtrees.effective_penalty(node, total_weight) for node in inner}
        weakest = [node for node, p in effective.items() if p <= penalty * (1 + _SAME_BREAKPOINT)]
        if weakest:
            subtrees.collapse(weakest)
            continue
        penalties.append(penalty)
        losses.append(subtrees.subtree_losses[subtrees.root] / total_weight)
        n_leaves.append(subtrees.leaf_count())
        if not inner:
            break
        penalty = min(effective.values())
    return Bunch(
        penalties=np.array(penalties), losses=np.array(losses), n_leaves=np.array(n_leaves)
    )
