"""from_sklearn: a fitted scikit-learn decision tree as an orvex estimator that predicts exactly
what it predicts, so that Rebranch can refine it."""

from __future__ import annotations

import math
from typing import Any

import numpy as np
from OrvexTrees import ClassificationOrvexTree, RegressionOrvexTree
from sklearn.tree import DecisionTreeClassifier, DecisionTreeRegressor
from sklearn.utils.validation import check_is_fitted

from orvex._criteria import ABSOLUTE_ERROR, SQUARED_ERROR
from orvex._estimator_base import FittedModel, OrvexTreeBase
from orvex._tree_measures import importances_from_impurities
from orvex.classifier import OrvexTreeClassifier
from orvex.regressor import OrvexTreeRegressor

# scikit-learn criteria whose leaves Rebranch refits with the same loss, or the nearest one;
# scikit-learn names ours alike.
_REGRESSION_CRITERIA = {
    SQUARED_ERROR: SQUARED_ERROR,
    "friedman_mse": SQUARED_ERROR,
    ABSOLUTE_ERROR: ABSOLUTE_ERROR,
}
_LEAF = -1  # scikit-learn's child id of a leaf


def from_sklearn(tree: DecisionTreeClassifier | DecisionTreeRegressor) -> OrvexTreeBase:
    """Convert a fitted scikit-learn tree into an orvex estimator of the same nodes.

    The result is an `OrvexTreeClassifier` or `OrvexTreeRegressor` with scikit-learn's node ids
    and predictions. Both send a value v to the left child when v <= threshold, and a missing
    value where scikit-learn learned to send it. The estimator and its native tree carry the
    scikit-learn tree's depth and sample limits and two branches per node, so that a later
    `refine` replaces each split by one threshold at most and adds no leaf.

    Parameters
    ----------
    tree : DecisionTreeClassifier or DecisionTreeRegressor
        A fitted single-output scikit-learn tree; it is not changed. One fitted with a
        ``monotonic_cst`` is refused, since no refinement keeps that constraint.

    Returns
    -------
    OrvexTreeClassifier or OrvexTreeRegressor
        The fitted orvex estimator, with scikit-learn's feature importances.

    Raises
    ------
    ValueError
        For an unfitted or multi-output tree, or one fitted with ``monotonic_cst``.

    See Also
    --------
    refine : Converts a scikit-learn tree and refines it in one call.

    Examples
    --------
    >>> import numpy as np
    >>> from sklearn.tree import DecisionTreeRegressor
    >>> from orvex import from_sklearn
    >>> X = np.array([[0.0], [1.0], [2.0], [3.0]])
    >>> y = np.array([1.0, 1.0, 5.0, 5.0])
    >>> sk = DecisionTreeRegressor(max_depth=1).fit(X, y)
    >>> tree = from_sklearn(sk)
    >>> type(tree).__name__, tree.get_n_leaves()
    ('OrvexTreeRegressor', 2)
    >>> tree.predict([[0.5], [2.5]])
    array([1., 5.])
    """
    check_is_fitted(tree)
    if not isinstance(tree, DecisionTreeClassifier | DecisionTreeRegressor):
        raise TypeError(
            "from_sklearn: expected a DecisionTreeClassifier or DecisionTreeRegressor "
            f"(got {type(tree).__name__})"
        )
    if tree.n_outputs_ != 1:
        raise ValueError(f"from_sklearn: only single-output trees (got {tree.n_outputs_} outputs)")
    constraints = getattr(tree, "monotonic_cst", None)
    if constraints is not None and np.any(np.asarray(constraints) != 0):
        # Refinement refits routings with no regard to monotonicity, so the converted tree
        # would lose the constraint at its first refinement.
        raise ValueError("from_sklearn: the tree was fitted with monotonic_cst, a constraint "
                         "that refinement cannot keep; fit it without monotonic_cst")
    estimator = _estimator_like(tree)
    native = _native_tree(tree, estimator.native_settings())
    estimator.publish(FittedModel(
        native, tree.n_features_in_, getattr(tree, "feature_names_in_", None),
        _importances(tree, native), getattr(tree, "classes_", None)))
    return estimator


def _estimator_like(tree: DecisionTreeClassifier | DecisionTreeRegressor) -> OrvexTreeBase:
    """An unfitted orvex estimator with the scikit-learn tree's binary growth settings."""
    settings: dict[str, Any] = {"max_branches": 2, "max_depth": tree.max_depth,
                                "max_leaf_nodes": tree.max_leaf_nodes}
    for name, smallest in (("min_samples_split", 2), ("min_samples_leaf", 1)):
        settings[name] = _sample_count(getattr(tree, name), tree, smallest)
    if isinstance(tree, DecisionTreeClassifier):
        return OrvexTreeClassifier(criterion=tree.criterion, class_weight=tree.class_weight,
                                   **settings)
    if tree.criterion not in _REGRESSION_CRITERIA:
        raise ValueError(f"from_sklearn: criterion {tree.criterion!r} has no orvex counterpart")
    return OrvexTreeRegressor(criterion=_REGRESSION_CRITERIA[tree.criterion], **settings)


def _sample_count(
    limit: float, tree: DecisionTreeClassifier | DecisionTreeRegressor, smallest: int
) -> int:
    """A scikit-learn sample limit as the count it stood for: a fraction of the training
    samples is rounded up and raised to the smallest count the limit takes, as scikit-learn
    does."""
    if isinstance(limit, int | np.integer):
        return int(limit)
    return max(smallest, math.ceil(limit * int(tree.tree_.n_node_samples[0])))


def _native_tree(
    tree: DecisionTreeClassifier | DecisionTreeRegressor, settings: dict[str, Any]
) -> ClassificationOrvexTree | RegressionOrvexTree:
    """The scikit-learn tree's nodes in a native tree with the estimator's growth settings: a
    refinement refits each routing under those limits, so that a binary split stays one
    threshold and its bins keep the scikit-learn tree's leaf size."""
    structure = tree.tree_
    left, right = structure.children_left, structure.children_right
    children = [[] if left[i] == _LEAF else [int(left[i]), int(right[i])]
                for i in range(structure.node_count)]
    weights = structure.weighted_n_node_samples
    values = structure.value[:, 0, :]
    native: ClassificationOrvexTree | RegressionOrvexTree
    if isinstance(tree, DecisionTreeClassifier):
        native = ClassificationOrvexTree(**settings)
        # value holds class fractions; times the node weight they are the class totals.
        native.build(children, (values * weights[:, None]).tolist())
    else:
        criterion = _REGRESSION_CRITERIA[tree.criterion]
        means = values[:, 0]
        native = RegressionOrvexTree(**settings)
        native.build(children, means.tolist(), stats=_squared_error_stats(tree, criterion),
                     sample_counts=structure.n_node_samples.tolist())
    for node, child_ids in enumerate(children):
        if child_ids:
            cuts, bin_map = _split_bins(float(structure.threshold[node]),
                                        bool(structure.missing_go_to_left[node]))
            native.set_univariate_routing(node, int(structure.feature[node]), cuts, bin_map)
    return native


def _importances(
    tree: DecisionTreeClassifier | DecisionTreeRegressor,
    native: ClassificationOrvexTree | RegressionOrvexTree,
) -> np.ndarray:
    """Importances from the scikit-learn tree's node statistics, the only samples-free record
    of its nodes' impurities; an absolute-error tree's is its weighted absolute deviation."""
    structure = tree.tree_
    weighted = structure.impurity * structure.weighted_n_node_samples
    return importances_from_impurities(native.nodes, native.root, weighted, tree.n_features_in_)


def _split_bins(threshold: float, missing_go_to_left: bool) -> tuple[list[float], list[int]]:
    """The cut and bin map of one scikit-learn split: values <= threshold to the left child
    (position 0), the others to the right, missing values to the side scikit-learn learned.
    A split of missing against present values has an infinite threshold: one regular bin."""
    missing_child = 0 if missing_go_to_left else 1
    if np.isinf(threshold):
        return [], [0, missing_child]
    return [threshold], [0, 1, missing_child]


def _squared_error_stats(tree: DecisionTreeRegressor, criterion: str) -> list[list[float]] | None:
    """Per node [sum w*y, sum w*y^2], recovered from the mean and the variance (the impurity
    of the squared-error criteria); the absolute-error criterion keeps no such sums."""
    if criterion != SQUARED_ERROR:
        return None
    structure = tree.tree_
    means = structure.value[:, 0, 0]
    weights = structure.weighted_n_node_samples
    second_moments = structure.impurity + means**2
    stats: list[list[float]] = np.column_stack([means * weights, second_moments * weights]).tolist()
    return stats
