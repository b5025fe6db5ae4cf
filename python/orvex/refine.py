"""refine: Rebranch sweeps on an orvex estimator, a native tree or a fitted scikit-learn tree,
with the inputs fit accepts."""

from __future__ import annotations

from dataclasses import replace
from typing import Any, TypeAlias, overload

import numpy as np
from numpy.typing import ArrayLike, NDArray
from OrvexTrees import ClassificationOrvexTree
from sklearn.tree import DecisionTreeClassifier, DecisionTreeRegressor

from orvex._estimator_base import DEFAULT_SWEEPS, OrvexTreeBase, fitted_importances
from orvex._refinement import NativeTree, refine_native_tree, tree_copy
from orvex._threads import native_threads
from orvex._training_inputs import checked_training_samples, checked_weights, class_codes
from orvex.sklearn_conversion import from_sklearn

SklearnTree: TypeAlias = DecisionTreeClassifier | DecisionTreeRegressor


@overload
def refine(model: NativeTree, X: ArrayLike, y: ArrayLike, sample_weight: ArrayLike | None = ...,
           *, n_sweeps: int = ..., penalty: float = ..., verbose: bool = ...,
           n_jobs: int | None = ...) -> NativeTree: ...
@overload
def refine(model: OrvexTreeBase | SklearnTree, X: ArrayLike, y: ArrayLike,
           sample_weight: ArrayLike | None = ..., *, n_sweeps: int = ..., penalty: float = ...,
           verbose: bool = ..., n_jobs: int | None = ...) -> OrvexTreeBase: ...
def refine(
    model: OrvexTreeBase | SklearnTree | NativeTree,
    X: ArrayLike,
    y: ArrayLike,
    sample_weight: ArrayLike | None = None,
    *,
    n_sweeps: int = DEFAULT_SWEEPS,
    penalty: float = 0.0,
    verbose: bool = False,
    n_jobs: int | None = None,
) -> OrvexTreeBase | NativeTree:
    """Refine a fitted tree by Rebranch sweeps and return it.

    Each sweep refits, bottom-up, the routing of every inner node with the rest of the tree held
    fixed, then refits the leaves; sweeps stop early once one changes nothing. An orvex estimator
    or a native tree is refined in place: the sweeps run on a copy, which then takes the old
    tree's place in one step, so a prediction on another thread meanwhile uses the whole old
    tree or the whole refined one. A scikit-learn `~sklearn.tree.DecisionTreeClassifier`
    or `~sklearn.tree.DecisionTreeRegressor` is first converted by `from_sklearn`, and the
    refined orvex estimator is returned; the scikit-learn tree is left as it was.

    Parameters
    ----------
    model : estimator or native tree
        The fitted tree to refine: an `OrvexTreeClassifier` or `OrvexTreeRegressor`, a
        scikit-learn `~sklearn.tree.DecisionTreeClassifier` or
        `~sklearn.tree.DecisionTreeRegressor`, or a native `~OrvexTrees.ClassificationOrvexTree`
        or `~OrvexTrees.RegressionOrvexTree`.
    X : array-like of shape (n_samples, n_features)
        The samples to refine on, usually the training samples; NaN is a missing value.
    y : array-like of shape (n_samples,)
        Their targets: the class labels the model was fitted with, or numbers for a regressor.
    sample_weight : array-like of shape (n_samples,) or None, default=None
        Weights of the samples; None weighs each sample 1.
    n_sweeps : int, default=3
        The most sweeps to run.
    penalty : float, default=0.0
        Cost of a routing that sends samples to more than one child, in units of the total
        training weight, as the estimators' ``penalty``.
    verbose : bool, default=False
        Show the sweeps' progress on standard error.
    n_jobs : int or None, default=None
        Threads of the sweeps, counted as scikit-learn counts them (None is one, -1 every core);
        an estimator's own ``n_jobs`` is not read. The result is the same for every count.

    Returns
    -------
    OrvexTreeClassifier, OrvexTreeRegressor, ClassificationOrvexTree or RegressionOrvexTree
        The refined model: ``model`` itself, or for a scikit-learn tree the new orvex estimator.

    See Also
    --------
    prune : Removes what refinement with a penalty left unreachable.
    from_sklearn : The conversion of a scikit-learn tree, without refinement.

    Examples
    --------
    A scikit-learn stump that cannot place its threshold better than the middle of the gap
    stays as accurate, and comes back as an orvex estimator:

    >>> import numpy as np
    >>> from sklearn.tree import DecisionTreeClassifier
    >>> from orvex import refine
    >>> X = np.array([[0.0], [1.0], [2.0], [3.0], [4.0], [5.0]])
    >>> y = np.array([0, 0, 0, 1, 1, 1])
    >>> stump = DecisionTreeClassifier(max_depth=1).fit(X, y)
    >>> refined = refine(stump, X, y, n_sweeps=2)
    >>> type(refined).__name__, refined.score(X, y)
    ('OrvexTreeClassifier', 1.0)
    """
    threads = native_threads(n_jobs)
    is_sklearn_tree = isinstance(model, DecisionTreeClassifier | DecisionTreeRegressor)
    estimator = from_sklearn(model) if is_sklearn_tree else model
    if isinstance(estimator, OrvexTreeBase):
        fitted, features, targets, weights = estimator.model_and_refinement_inputs(
            X, y, sample_weight)
        tree = tree_copy(fitted.tree)
        refine_native_tree(tree, features, targets, weights, n_sweeps, penalty, verbose,
                           n_threads=threads)
        importances = fitted_importances(tree, features, targets, weights, fitted.n_features_in)
        estimator.publish(replace(fitted, tree=tree, feature_importances=importances))
        return estimator
    features, targets, weights = _native_tree_inputs(estimator, X, y, sample_weight)
    tree = tree_copy(estimator)
    refine_native_tree(tree, features, targets, weights, n_sweeps, penalty, verbose,
                       n_threads=threads)
    estimator.swap(tree)
    return estimator


def _native_tree_inputs(
    tree: NativeTree, X: ArrayLike, y: ArrayLike, sample_weight: ArrayLike | None
) -> tuple[NDArray[np.float32], NDArray[Any], NDArray[np.float32] | None]:
    """The samples checked as fit checks them; a classification tree's labels must be its
    class numbers."""
    features, targets, _ = checked_training_samples(type(tree).__name__, X, y)
    if isinstance(tree, ClassificationOrvexTree):
        targets = class_codes(targets, np.arange(tree.n_classes))
    return features, targets, checked_weights(sample_weight, features)
