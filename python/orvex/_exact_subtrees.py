"""Exact bottom subtrees for classification trees: every subtree that may hold two more levels
(rooted at depth max_depth - 2, or a shallower leaf) is replaced by the binary subtree of depth
at most two with the most correctly classified training samples, less the penalty, when that
beats it. Greedy growth and one-node refinement cannot find a pair of splits that only work
together; at the bottom of the tree the exact search (OrvexTrees.best_depth_two_tree) can."""

from __future__ import annotations

import math
from dataclasses import dataclass
from typing import Any

import numpy as np
from numpy.typing import NDArray
from OrvexTrees import best_depth_two_tree

from orvex._refinement import NativeTree, is_charged
from orvex._tree_assembly import assemble

Node = dict[str, Any]


@dataclass(frozen=True)
class ExactSearch:
    """What a search of the bottom subtrees needs beside the tree: the training samples, encoded
    as the native tree wants them, and the limits."""

    X: NDArray[np.float32]
    y: NDArray[np.uint64]
    weights: NDArray[np.float64]
    n_classes: int
    max_depth: int
    min_samples_leaf: int
    min_samples_split: int
    split_cost: float  # correctly classified weight a routing must win: penalty * total weight


def exact_search(
    X: NDArray[np.float32],
    y: NDArray[np.uint64],
    sample_weight: NDArray[np.float32] | None,
    n_classes: int,
    max_depth: int,
    min_samples_leaf: int,
    min_samples_split: int,
    penalty: float,
) -> ExactSearch:
    weights = np.ones(len(X)) if sample_weight is None else sample_weight.astype(np.float64)
    return ExactSearch(np.ascontiguousarray(X), y.astype(np.uint64), weights, n_classes,
                       max_depth, min_samples_leaf, min_samples_split,
                       penalty * float(weights.sum()))


def refit_bottom_subtrees(tree: NativeTree, search: ExactSearch, levels: int = 2) -> bool:
    """Replaces each subtree of a classification tree that may hold `levels` more levels
    (rooted at depth max_depth - levels, or a shallower leaf) by the searched one where that
    scores strictly higher: with 2 levels the exact subtree, with more a lookahead subtree whose
    every split is the root split of the best subtree of depth two of its node's samples, down
    to an exact bottom. Returns whether the tree changed."""
    nodes, root = tree.nodes, tree.root
    reached, depth = samples_per_node(nodes, root, search.X)
    bottom = max(0, search.max_depth - levels)
    replacements: dict[int, Any] = {}
    for node_id, samples in reached.items():
        at_bottom = depth[node_id] == bottom or (
            depth[node_id] < bottom and nodes[node_id]["is_leaf"]
        )
        if not at_bottom or len(samples) == 0:
            continue
        found = _lookahead(search, samples, min(levels, search.max_depth - depth[node_id]))
        if found is None:
            continue
        exact = _subtree_score(found, search, samples)
        if exact > _current_score(nodes, node_id, reached, search):
            replacements[node_id] = found
    if replacements:
        assemble(tree, _with_replacements(nodes, root, replacements, reached, search))
    return bool(replacements)


def _lookahead(search: ExactSearch, samples: NDArray[np.intp], levels: int) -> Any:
    """A subtree of at most `levels` levels in the form best_depth_two_tree gives."""
    found = _best_subtree(search, samples)
    if found is None or levels <= 2:
        return found
    feature, threshold, _, _ = found
    goes_left = _goes_left(search, samples, feature, threshold)
    return (feature, threshold, _lookahead(search, samples[goes_left], levels - 1),
            _lookahead(search, samples[~goes_left], levels - 1))


def _best_subtree(search: ExactSearch, samples: NDArray[np.intp]) -> Any:
    if len(samples) == 0:
        return None
    return best_depth_two_tree(
        search.X[samples], search.y[samples], search.weights[samples],
        n_classes=search.n_classes, min_samples_leaf=search.min_samples_leaf,
        min_samples_split=search.min_samples_split, split_cost=search.split_cost,
    )


def samples_per_node(
    nodes: list[Node], root: int, X: NDArray[np.float32]
) -> tuple[dict[int, NDArray[np.intp]], dict[int, int]]:
    """The training samples that reach each node, and each node's depth (the root's is 0)."""
    reached = {root: np.arange(len(X))}
    depth = {root: 0}
    pending = [root]
    while pending:
        node_id = pending.pop()
        node = nodes[node_id]
        if node["is_leaf"]:
            continue
        samples = reached[node_id]
        partitions = _route(node, X[samples])
        for position, child in enumerate(node["children"]):
            reached[child] = samples[partitions == position]
            depth[child] = depth[node_id] + 1
            pending.append(child)
    return reached, depth


def _route(node: Node, X: NDArray[np.float32]) -> NDArray[np.intp]:
    """The child position of each sample at a univariate node, as the native walk finds it:
    regular bin b takes thresholds[b-1] < v <= thresholds[b], and a missing value (NaN or
    infinite) takes the last bin."""
    if node["routing"] != "univariate":
        raise ValueError(f"exact subtrees need univariate routings (node {node['id']})")
    values = X[:, node["routing_features"][0]]
    cuts = np.array([t for t in node["thresholds"] if not math.isinf(t)], dtype=np.float64)
    bins = np.searchsorted(cuts, values.astype(np.float64), side="left")
    bin_map = np.asarray(node["bin_to_partition"])
    bins[~np.isfinite(values)] = len(bin_map) - 1
    partitions: NDArray[np.intp] = bin_map[bins]
    return partitions


def _correct_weight(search: ExactSearch, samples: NDArray[np.intp]) -> float:
    totals = _class_totals(search, samples)
    return float(totals.max()) if len(samples) else 0.0


def _class_totals(search: ExactSearch, samples: NDArray[np.intp]) -> NDArray[np.float64]:
    totals: NDArray[np.float64] = np.bincount(
        search.y[samples], weights=search.weights[samples], minlength=search.n_classes)
    return totals


def _goes_left(search: ExactSearch, samples: NDArray[np.intp], feature: int,
               threshold: float) -> NDArray[np.bool_]:
    values = search.X[samples, feature]
    left: NDArray[np.bool_] = np.isfinite(values) & (values.astype(np.float64) <= threshold)
    return left


def _subtree_score(found: Any, search: ExactSearch, samples: NDArray[np.intp]) -> float:
    """Correct weight of a found subtree on its samples, less the cost of its splits."""
    if found is None:
        return _correct_weight(search, samples)
    feature, threshold, left, right = found
    goes_left = _goes_left(search, samples, feature, threshold)
    return (_subtree_score(left, search, samples[goes_left])
            + _subtree_score(right, search, samples[~goes_left]) - search.split_cost)


def _current_score(nodes: list[Node], node_id: int, reached: dict[int, NDArray[np.intp]],
                   search: ExactSearch) -> float:
    """Correct weight of the present subtree, by its own leaf predictions, less the cost of its
    routings that send samples to more than one child (the ones refinement charges)."""
    node = nodes[node_id]
    samples = reached[node_id]
    if node["is_leaf"]:
        predicted = int(np.argmax(node["class_weights"]))
        return float(search.weights[samples][search.y[samples] == predicted].sum())
    return sum(_current_score(nodes, child, reached, search) for child in node["children"]) - (
        search.split_cost if is_charged(node) else 0.0)


def _with_replacements(nodes: list[Node], root: int, replacements: dict[int, Any],
                       reached: dict[int, NDArray[np.intp]], search: ExactSearch) -> list[Node]:
    """The tree's nodes in preorder with the replaced subtrees' nodes in their place; new nodes
    get the class weights of the training samples that reach them."""
    out: list[Node] = []

    def class_weights(samples: NDArray[np.intp]) -> list[float]:
        return [float(t) for t in _class_totals(search, samples)]

    def add_found(found: Any, samples: NDArray[np.intp]) -> int:
        new_id = len(out)
        if found is None:
            out.append({"is_leaf": True, "children": [], "class_weights": class_weights(samples)})
            return new_id
        feature, threshold, left, right = found
        # Missing values go right; a threshold of inf splits present from missing values.
        cuts, bin_map = ([], [0, 1]) if math.isinf(threshold) else ([threshold], [0, 1, 1])
        node: Node = {"is_leaf": False, "class_weights": class_weights(samples),
                      "routing": "univariate", "routing_features": [feature],
                      "thresholds": cuts, "bin_to_partition": bin_map}
        out.append(node)
        goes_left = _goes_left(search, samples, feature, threshold)
        node["children"] = [add_found(left, samples[goes_left]),
                            add_found(right, samples[~goes_left])]
        return new_id

    def add_kept(node_id: int) -> int:
        if node_id in replacements:
            return add_found(replacements[node_id], reached[node_id])
        new_id = len(out)
        node = dict(nodes[node_id])
        out.append(node)
        node["children"] = [add_kept(child) for child in nodes[node_id]["children"]]
        return new_id

    add_kept(root)
    return out
