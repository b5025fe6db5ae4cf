"""refine: Rebranch sweeps on an orvex estimator, a native tree or a fitted scikit-learn tree,
with the inputs fit accepts."""

from __future__ import annotations

from typing import TypeAlias, overload

import numpy as np
from numpy.typing import ArrayLike
from sklearn.tree import DecisionTreeClassifier, DecisionTreeRegressor
from sklearn.utils import check_array, column_or_1d

from orvex._estimator_base import DEFAULT_SWEEPS, OrvexTreeBase
from orvex._refinement import NativeTree, refine_native_tree
from orvex._threads import native_threads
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

    An orvex estimator or a native tree is refined in place. A scikit-learn
    DecisionTreeClassifier or DecisionTreeRegressor is first converted by `from_sklearn`, and
    the refined orvex estimator is returned; the scikit-learn tree is left as it was. `penalty`,
    `verbose` and `n_jobs` (the threads of the sweeps, None for one) are those of the
    estimators; an estimator's own `n_jobs` is not read."""
    threads = native_threads(n_jobs)
    is_sklearn_tree = isinstance(model, DecisionTreeClassifier | DecisionTreeRegressor)
    estimator = from_sklearn(model) if is_sklearn_tree else model
    if isinstance(estimator, OrvexTreeBase):
        features, targets, weights = estimator.refinement_inputs(X, y, sample_weight)
        refine_native_tree(estimator.tree_, features, targets, weights, n_sweeps, penalty, verbose,
                           n_threads=threads)
        estimator.record_importances(features, targets, weights)
        return estimator
    native_weights = None if sample_weight is None else np.asarray(sample_weight, np.float32)
    refine_native_tree(
        estimator,
        check_array(X, dtype=np.float32, ensure_all_finite="allow-nan"),
        column_or_1d(y),
        native_weights,
        n_sweeps,
        penalty,
        verbose,
        n_threads=threads,
    )
    return estimator
