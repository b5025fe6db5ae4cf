"""prune: drops the structure that refinement with a penalty leaves behind, children that no bin
leads to and routings that send every bin to one child, without changing any prediction."""

from __future__ import annotations

from dataclasses import replace
from typing import Any, TypeVar

from orvex._estimator_base import OrvexTreeBase
from orvex._refinement import NativeTree, tree_copy
from orvex._tree_assembly import assemble

Model = TypeVar("Model", OrvexTreeBase, NativeTree)


def prune(model: Model) -> Model:
    """Remove unreachable children and constant routings of a fitted tree, in place.

    Refinement with a penalty can leave children that no bin reaches and routings that send
    every bin to one child. Pruning removes them without changing any prediction. The pruned
    tree is built aside and then takes the old one's place in one step, so that a prediction
    running meanwhile uses the whole old tree or the whole pruned one.

    Parameters
    ----------
    model : OrvexTreeClassifier, OrvexTreeRegressor, ClassificationOrvexTree or RegressionOrvexTree
        The fitted estimator or native tree.

    Returns
    -------
    OrvexTreeClassifier, OrvexTreeRegressor, ClassificationOrvexTree or RegressionOrvexTree
        ``model`` itself, pruned.

    See Also
    --------
    refine : Rebranch sweeps on a fitted tree.

    Examples
    --------
    >>> import numpy as np
    >>> from orvex import OrvexTreeClassifier, prune
    >>> X = np.array([[0.0], [1.0], [2.0], [3.0], [4.0], [5.0]])
    >>> y = np.array([0, 0, 0, 1, 1, 1])
    >>> tree = OrvexTreeClassifier(max_depth=2).fit(X, y)
    >>> prune(tree) is tree
    True
    >>> tree.predict(X)
    array([0, 0, 0, 1, 1, 1])
    """
    if isinstance(model, OrvexTreeBase):
        fitted = model.fitted_model()
        model.publish(replace(fitted, tree=_pruned_copy(fitted.tree)))
    else:
        model.swap(_pruned_copy(model))
    return model


def _pruned_copy(tree: NativeTree) -> Any:
    """The pruned tree, of the class of `tree` (which the union type cannot say)."""
    pruned = tree_copy(tree)
    _rebuild(pruned, _ReachableTree(tree.nodes, tree.root))
    return pruned


class _ReachableTree:
    """The nodes a sample can reach, in preorder from the root, each inner node with only the
    children its bins lead to; a node whose bins all lead to one child gives way to it. Walked
    with an explicit stack, since a hand-built or refined tree may be thousands of levels deep."""

    def __init__(self, nodes: list[dict[str, Any]], root: int) -> None:
        self.nodes = nodes
        self.kept: list[int] = []
        self.children: dict[int, list[int]] = {}
        self.bin_maps: dict[int, list[int]] = {}
        pending = [self._stand_in(root)]
        while pending:
            node_id = pending.pop()
            self._keep(node_id)
            pending.extend(reversed(self.children[node_id]))

    def _stand_in(self, node_id: int) -> int:
        """The node that takes node_id's place: itself, or its only reachable child's stand-in."""
        while True:
            node = self.nodes[node_id]
            if node["is_leaf"]:
                return node_id
            if node["routing"] not in ("univariate", "categorical"):
                raise ValueError(f"prune: node {node_id} has no routing that can be rebuilt")
            reached = sorted(set(node["bin_to_partition"]))
            if len(reached) > 1:
                return node_id
            node_id = node["children"][reached[0]]

    def _keep(self, node_id: int) -> None:
        self.kept.append(node_id)
        node = self.nodes[node_id]
        if node["is_leaf"]:
            self.children[node_id] = []
            return
        reached = sorted(set(node["bin_to_partition"]))
        self.bin_maps[node_id] = [reached.index(p) for p in node["bin_to_partition"]]
        self.children[node_id] = [self._stand_in(node["children"][p]) for p in reached]


def _rebuild(tree: NativeTree, reachable: _ReachableTree) -> None:
    new_id = {old: new for new, old in enumerate(reachable.kept)}
    kept_nodes = []
    for old in reachable.kept:
        node = dict(reachable.nodes[old])
        node["children"] = [new_id[c] for c in reachable.children[old]]
        if not node["is_leaf"]:
            node["bin_to_partition"] = reachable.bin_maps[old]
        kept_nodes.append(node)
    assemble(tree, kept_nodes)
