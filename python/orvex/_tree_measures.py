"""What scikit-learn users read off a fitted tree: its depth, its leaves and the impurity-based
importance of each feature.

Importances are computed from the training samples rather than from the node statistics the
native tree keeps: a regression tree stores no node weights (and no sums at all for absolute
error), and refinement refits the statistics of the leaves only, so those of its inner nodes
may describe the samples of the greedy tree."""

from __future__ import annotations

from typing import Any

import numpy as np
from numpy.typing import NDArray

from orvex._criteria import ABSOLUTE_ERROR, ENTROPY, GINI, LOG_LOSS, SQUARED_ERROR

Nodes = list[dict[str, Any]]


def reachable_depths(nodes: Nodes, root: int) -> dict[int, int]:
    """Depth of every node reachable from the root (root 0), by node id."""
    depths = {root: 0}
    frontier = [root]
    while frontier:
        node = frontier.pop()
        for child in nodes[node]["children"]:
            depths[child] = depths[node] + 1
            frontier.append(child)
    return depths


def tree_depth(nodes: Nodes, root: int) -> int:
    return max(reachable_depths(nodes, root).values())


def leaf_count(nodes: Nodes, root: int) -> int:
    return sum(not nodes[node]["children"] for node in reachable_depths(nodes, root))


def importances_from_impurities(
    nodes: Nodes, root: int, weighted_impurity: NDArray[np.float64], n_features: int
) -> NDArray[np.float64]:
    """Each feature's share of the total impurity decrease: at every inner node, the node's
    weighted impurity minus its children's, credited to its routing feature (shared equally by
    the indicators of a categorical routing). All zeros when nothing decreased."""
    totals = np.zeros(n_features)
    for node in reachable_depths(nodes, root):
        children = nodes[node]["children"]
        if not children:
            continue
        decrease = weighted_impurity[node] - weighted_impurity[children].sum()
        features = nodes[node]["routing_features"]
        totals[features] += decrease / len(features)
    total = totals.sum()
    return totals / total if total > 0 else np.zeros(n_features)


def weighted_impurities(
    nodes: Nodes,
    root: int,
    leaves: NDArray[np.intp],
    targets: NDArray[Any],
    weights: NDArray[np.float64],
    criterion: str,
) -> NDArray[np.float64]:
    """Per node id, the total weight of the training samples that reach it times their
    impurity under the criterion; `leaves` is the leaf each sample reaches.

    A node's class weights (or its sums of the target) are those of its children added up, so
    every node costs a few array operations per depth rather than a pass over its samples; only
    the absolute error, whose median does not add up, visits each node's samples."""
    depths = reachable_depths(nodes, root)
    if criterion == ABSOLUTE_ERROR:
        return _absolute_errors(nodes, depths, leaves, targets, weights)
    statistics = _leaf_statistics(len(nodes), leaves, targets, weights, criterion)
    _add_children_up(nodes, depths, statistics)
    return _IMPURITY_OF_STATISTICS[criterion](statistics)


def _leaf_statistics(
    n_nodes: int, leaves: NDArray[np.intp], targets: NDArray[Any], weights: NDArray[np.float64],
    criterion: str,
) -> NDArray[np.float64]:
    """Rows by node id: the weight of every class at each leaf, or for squared error the
    weight and the weighted sums of the target and its square, the target centred on its
    weighted mean so that the within-node squares lose no digits to a large mean."""
    if criterion == SQUARED_ERROR:
        total = weights.sum()
        centred = targets - ((weights * targets).sum() / total if total > 0 else 0.0)
        columns = [weights, weights * centred, weights * centred**2]
        return np.column_stack([np.bincount(leaves, c, minlength=n_nodes) for c in columns])
    labels = np.asarray(targets, dtype=np.intp)
    n_classes = int(labels.max()) + 1 if len(labels) else 1
    flat = np.bincount(leaves * n_classes + labels, weights, minlength=n_nodes * n_classes)
    return flat.reshape(n_nodes, n_classes)


def _add_children_up(nodes: Nodes, depths: dict[int, int], statistics: NDArray[np.float64]) -> None:
    """Adds every node's row into its parent's, the deepest level first."""
    by_depth: dict[int, list[tuple[int, int]]] = {}
    for node, depth in depths.items():
        for child in nodes[node]["children"]:
            by_depth.setdefault(depth, []).append((node, child))
    for depth in sorted(by_depth, reverse=True):
        parents, children = np.array(by_depth[depth], dtype=np.intp).T
        np.add.at(statistics, parents, statistics[children])


def _absolute_errors(
    nodes: Nodes, depths: dict[int, int], leaves: NDArray[np.intp], targets: NDArray[Any],
    weights: NDArray[np.float64],
) -> NDArray[np.float64]:
    impurity = np.zeros(len(nodes))
    at_leaf = _samples_by_leaf(leaves)
    samples: dict[int, NDArray[np.intp]] = {}
    for node, _ in sorted(depths.items(), key=lambda item: -item[1]):
        # Deepest first, so children are done before their parent.
        children = nodes[node]["children"]
        if children:
            samples[node] = np.concatenate([samples.pop(child) for child in children])
        else:
            samples[node] = at_leaf.get(node, np.empty(0, dtype=np.intp))
        impurity[node] = _absolute_error(targets[samples[node]], weights[samples[node]])
    return impurity


def _samples_by_leaf(leaves: NDArray[np.intp]) -> dict[int, NDArray[np.intp]]:
    """Each leaf's samples in increasing order, from one stable sort rather than a pass over all
    samples per leaf."""
    order = np.argsort(leaves, kind="stable")
    ids, starts = np.unique(leaves[order], return_index=True)
    return dict(zip(ids.tolist(), np.split(order, starts[1:])))


def _class_weights(totals: NDArray[np.float64]) -> NDArray[np.float64]:
    weights: NDArray[np.float64] = totals.sum(axis=1)
    return weights


def _gini(totals: NDArray[np.float64]) -> NDArray[np.float64]:
    weight = _class_weights(totals)
    squares = (totals**2).sum(axis=1)
    return np.where(weight > 0, weight - squares / np.where(weight > 0, weight, 1.0), 0.0)


def _misclassification(totals: NDArray[np.float64]) -> NDArray[np.float64]:
    """Weight of the samples outside the heaviest class: the weighted errors of a leaf."""
    return _class_weights(totals) - totals.max(axis=1)


def _entropy(totals: NDArray[np.float64]) -> NDArray[np.float64]:
    weight = _class_weights(totals)[:, None]
    with np.errstate(divide="ignore", invalid="ignore"):
        terms = totals * np.log2(totals / weight)
    return -np.where(totals > 0, terms, 0.0).sum(axis=1)


def _squared_error(sums: NDArray[np.float64]) -> NDArray[np.float64]:
    weight, first, second = sums.T
    spread = second - first**2 / np.where(weight > 0, weight, 1.0)
    impurity: NDArray[np.float64] = np.where(weight > 0, np.maximum(spread, 0.0), 0.0)
    return impurity


def _absolute_error(values: NDArray[Any], weights: NDArray[np.float64]) -> float:
    """Weighted absolute deviation from a weighted median: every weighted median gives the
    same, smallest, deviation, so the lower one serves."""
    if weights.sum() <= 0:
        return 0.0
    order = np.argsort(values, kind="stable")
    cumulative = np.cumsum(weights[order])
    median = values[order][np.searchsorted(cumulative, cumulative[-1] / 2)]
    return float((weights * np.abs(values - median)).sum())


_IMPURITY_OF_STATISTICS = {
    GINI: _gini,
    ENTROPY: _entropy,
    LOG_LOSS: _entropy,
    "misclassification": _misclassification,
    SQUARED_ERROR: _squared_error,
}
