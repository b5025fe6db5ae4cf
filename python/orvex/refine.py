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
    """Runs up to `n_sweeps` Rebranch sweeps on the model and returns it.

    An orvex estimator or a native tree is refined in place: the sweeps run on a copy, which
    then takes the old tree's place in one step, so a prediction on another thread meanwhile
    uses the whole old tree or the whole refined one. A scikit-learn
    DecisionTreeClassifier or DecisionTreeRegressor is first converted by `from_sklearn`, and
    the refined orvex estimator is returned; the scikit-learn tree is left as it was. `penalty`,
    `verbose` and `n_jobs` (the threads of the sweeps, None for one) are those of the
    estimators; an estimator's own `n_jobs` is not read."""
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
