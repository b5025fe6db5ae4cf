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
    impurity under the criterion; `leaves` is the leaf each sample reaches."""
    impurity = np.zeros(len(nodes))
    order = sorted(reachable_depths(nodes, root).items(), key=lambda item: -item[1])
    at_leaf = _samples_by_leaf(leaves)
    samples: dict[int, NDArray[np.intp]] = {}
    for node, _ in order:  # deepest first, so children are done before their parent
        children = nodes[node]["children"]
        if children:
            samples[node] = np.concatenate([samples.pop(child) for child in children])
        else:
            samples[node] = at_leaf.get(node, np.empty(0, dtype=np.intp))
        here = samples[node]
        impurity[node] = _IMPURITY[criterion](targets[here], weights[here])
    return impurity


def _samples_by_leaf(leaves: NDArray[np.intp]) -> dict[int, NDArray[np.intp]]:
    """Each leaf's samples in increasing order, from one stable sort rather than a pass over all
    samples per leaf."""
    order = np.argsort(leaves, kind="stable")
    ids, starts = np.unique(leaves[order], return_index=True)
    return dict(zip(ids.tolist(), np.split(order, starts[1:])))


def _gini(labels: NDArray[Any], weights: NDArray[np.float64]) -> float:
    totals = np.bincount(labels, weights=weights)
    weight = totals.sum()
    return float(weight - (totals**2).sum() / weight) if weight > 0 else 0.0


def _misclassification(labels: NDArray[Any], weights: NDArray[np.float64]) -> float:
    """Weight of the samples outside the heaviest class: the weighted errors of a leaf."""
    totals = np.bincount(labels, weights=weights)
    return float(totals.sum() - totals.max()) if len(totals) else 0.0


def _entropy(labels: NDArray[Any], weights: NDArray[np.float64]) -> float:
    totals = np.bincount(labels, weights=weights)
    weight = totals.sum()
    shares = totals[totals > 0] / weight
    return float(-weight * (shares * np.log2(shares)).sum()) if weight > 0 else 0.0


def _squared_error(values: NDArray[Any], weights: NDArray[np.float64]) -> float:
    weight = weights.sum()
    if weight <= 0:
        return 0.0
    mean = (weights * values).sum() / weight
    return float((weights * (values - mean) ** 2).sum())


def _absolute_error(values: NDArray[Any], weights: NDArray[np.float64]) -> float:
    """Weighted absolute deviation from a weighted median: every weighted median gives the
    same, smallest, deviation, so the lower one serves."""
    if weights.sum() <= 0:
        return 0.0
    order = np.argsort(values, kind="stable")
    cumulative = np.cumsum(weights[order])
    median = values[order][np.searchsorted(cumulative, cumulative[-1] / 2)]
    return float((weights * np.abs(values - median)).sum())


_IMPURITY = {
    GINI: _gini,
    ENTROPY: _entropy,
    LOG_LOSS: _entropy,
    "misclassification": _misclassification,
    SQUARED_ERROR: _squared_error,
    ABSOLUTE_ERROR: _absolute_error,
}
