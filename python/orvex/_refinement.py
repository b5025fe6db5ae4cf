"""Rebranch sweeps on a native tree, all at once or one at a time with a progress line per sweep.

One call with n_runs=k and k calls with n_runs=1 give the same tree, and a sweep that changes
nothing is a fixed point, so the sweep-by-sweep driver stops there."""

from __future__ import annotations

from collections.abc import Callable
from typing import Any

import numpy as np
from numpy.typing import NDArray
from OrvexTrees import ClassificationOrvexTree, RegressionOrvexTree

from orvex._criteria import ABSOLUTE_ERROR

NativeTree = ClassificationOrvexTree | RegressionOrvexTree


def tree_copy(tree: NativeTree) -> Any:
    """A copy of the tree, of its class (which the union type cannot say), to change aside while
    predictions on other threads go on reading the original."""
    return type(tree).from_dict(tree.to_dict())

# The parts of a node that a sweep may change; statistics follow from them.
_ROUTING_KEYS = ("children", "routing_features", "bin_to_partition", "thresholds", "bin_categories")


def refine_native_tree(
    tree: NativeTree,
    X: NDArray[np.float32],
    y: NDArray[Any],
    sample_weight: NDArray[np.float32] | None,
    n_sweeps: int,
    penalty: float,
    verbose: bool,
    after_sweep: Callable[[NativeTree], object] | None = None,
    n_threads: int = 1,
) -> None:
    """Refines the fitted tree in place on encoded labels or float targets y, on n_threads
    native threads. after_sweep, when given, may change the tree after every sweep that changed
    it (the caller runs it once before refinement); refinement stops after a sweep that, with
    it, changed nothing."""
    if n_sweeps == 0:
        return
    # Refinement writes nothing to X but refuses read-only arrays; a C-ordered copy is always safe.
    X = np.array(X, dtype=np.float32, order="C")
    y = y.astype(np.uint64 if isinstance(tree, ClassificationOrvexTree) else np.float32)
    if not verbose and after_sweep is None:
        tree.refine(X, y, sample_weight, n_runs=n_sweeps, lambda_=penalty, n_threads=n_threads)
        return
    for sweep in range(1, n_sweeps + 1):
        before = tree.nodes
        tree.refine(X, y, sample_weight, n_runs=1, lambda_=penalty, n_threads=n_threads)
        # after_sweep ran on the tree as the last sweep left it; if this one changed nothing,
        # running it again would find nothing new.
        if after_sweep is not None and tree.nodes != before:
            after_sweep(tree)
        after = tree.nodes
        if verbose:
            loss_name, loss = training_loss(tree, X, y, sample_weight)
            changed = count_changed_nodes(before, after)
            print(f"sweep {sweep}: training {loss_name} {loss:.6g}, {changed} nodes changed")
        if before == after:
            if verbose:
                print(f"converged after {sweep} sweeps")
            return


def count_changed_nodes(before: list[dict[str, Any]], after: list[dict[str, Any]]) -> int:
    """Nodes whose routing or children differ, counting nodes present on one side only."""
    common = sum(
        any(old.get(key) != new.get(key) for key in _ROUTING_KEYS)
        for old, new in zip(before, after)
    )
    return common + abs(len(before) - len(after))


def training_loss(
    tree: NativeTree,
    X: NDArray[np.float32],
    y: NDArray[Any],
    sample_weight: NDArray[np.float32] | None,
) -> tuple[str, float]:
    """The loss a sweep lowers: the weighted error rate for classification, the weighted mean
    squared or absolute error for regression."""
    predicted = tree.predict(X)
    if isinstance(tree, ClassificationOrvexTree):
        return "error rate", float(np.average(predicted != y, weights=sample_weight))
    residuals = predicted - y
    if tree.criterion == ABSOLUTE_ERROR:
        return "mean absolute error", float(np.average(np.abs(residuals), weights=sample_weight))
    return "mean squared error", float(np.average(residuals**2, weights=sample_weight))


def penalised_loss(
    tree: NativeTree,
    X: NDArray[np.float32],
    y: NDArray[Any],
    sample_weight: NDArray[np.float32] | None,
    penalty: float,
) -> float:
    """What refinement lowers: the training loss plus `penalty` per routing that sends samples
    to more than one child."""
    charged = sum(is_charged(node) for node in tree.nodes)
    return training_loss(tree, X, y, sample_weight)[1] + penalty * charged


def is_charged(node: dict[str, Any]) -> bool:
    """Whether refinement charges the node the penalty: a routing that sends samples to more
    than one child."""
    return not node["is_leaf"] and len(set(node["bin_to_partition"])) > 1
