"""OrvexForestClassifier and OrvexForestRegressor: bagged multi-way trees, each refined by
Rebranch on its own sample, as scikit-learn estimators."""

from __future__ import annotations

from typing import Any, ClassVar, cast

import numpy as np
from numpy.typing import ArrayLike, NDArray
from OrvexTrees import ClassificationOrvexTree
from sklearn.base import ClassifierMixin, RegressorMixin
from sklearn.metrics import accuracy_score, r2_score
from sklearn.utils.multiclass import check_classification_targets

from orvex._estimator_base import OrvexTreeBase, keep_parameters
from orvex._forest_base import OrvexForestBase, forest_constraints, tree_parameter_names
from orvex.classifier import OrvexTreeClassifier
from orvex.regressor import OrvexTreeRegressor

class OrvexForestClassifier(ClassifierMixin, OrvexForestBase):
    """Forest of multi-way classification trees, each refined by Rebranch on its own sample.

    Each of the `n_estimators` trees is grown on a bootstrap sample of the training rows (or a
    subsample, `max_samples`), every node routing on the best of a random subset of the
    features that it draws for itself (`max_features`), then refined by `n_sweeps` Rebranch
    sweeps on that same sample. The forest predicts the class of largest mean probability over
    its trees.

    Parameters
    ----------
    n_estimators : int, default 100
        Number of trees.
    criterion, max_depth, min_samples_split, min_samples_leaf, max_branches, min_routing_gain, \
max_routing_depth, min_impurity_decrease, n_sweeps, penalty, max_leaf_nodes, n_restarts, \
class_weight, search :
        The parameters of every tree, as `OrvexTreeClassifier` has them, with these defaults
        of the forest's: `max_depth` 8, `max_branches` 2, `n_sweeps` 0, `n_restarts` 0 (the
        bootstrap already perturbs every tree's start) and `search` "greedy". A sweep searches
        every feature at every node, which undoes part of what the per-node draws decorrelate:
        on the 14 real classification sets of bench/forest_quality.py (100 trees, 2 splits
        each) one sweep reaches the mean test accuracy of none (0.810 both at depth 6, 0.808
        at depth 8) in 1.3 to 1.4 times the fit time. `class_weight` "balanced" weighs the
        classes of each tree's own sample, as scikit-learn's "balanced_subsample" does.
    bootstrap : bool, default True
        Draw each tree's rows with replacement; False draws `max_samples` of them without
        replacement, or takes all of them when `max_samples` is None.
    max_samples : int, float or None, default None
        Rows drawn per tree: an int is a count (at most n_samples), a float in (0, 1] a share
        of n_samples (rounded, at least one), None is n_samples.
    max_features : {"sqrt", "log2"}, int, float or None, default "sqrt"
        Candidate features of every node, drawn anew at each node as in scikit-learn's
        forests: "sqrt" and "log2" of n_features (at least one), an int (at most n_features), a
        float in (0, 1] a share of n_features (rounded down, at least one), None all of them. A
        node whose candidates cannot split it searches the other features, as scikit-learn's
        trees do. A node's draw follows from its tree's seed and its place in the tree.
    oob_score : bool, default False
        Estimate the accuracy on the samples each tree left out (`oob_score_`); needs
        `bootstrap`.
    n_jobs : int or None, default None
        Trees fitted, and samples predicted, on this many threads, counted as in scikit-learn
        (None is one, -1 every core); each tree grows and refines on one native thread,
        without the interpreter lock, so the trees in flight grow side by side. Under
        `joblib.parallel_backend("dask")` the trees are fitted on the cluster's workers. The
        forest is the same, bit for bit, for every count and backend.
    random_state : int, RandomState instance or None, default None
        Draws one seed per tree, from which the tree's rows and its nodes' features are drawn;
        the seed is the tree's own `random_state` (its restarts). None stands for the seed 0,
        as in the trees, so that a default fit is reproducible.
    verbose : bool or int, default False
        Show a progress bar over the trees on standard error while fitting.
    warm_start : bool, default False
        Keep the trees of the previous fit and add trees up to `n_estimators`; fitting 5
        trees and then 10 gives the forest of 10 trees fitted at once.

    Attributes
    ----------
    estimators_ : list of OrvexTreeClassifier
        The fitted trees; each was fitted on the class codes 0 .. n_classes - 1 (its
        `classes_` index `classes_`).
    estimators_samples_ : list of ndarray of int
        The training rows of each tree, repeated as often as they were drawn.
    classes_ : ndarray of shape (n_classes,)
        The class labels.
    n_features_in_ : int
        Number of features seen by fit.
    feature_names_in_ : ndarray of str
        The column names of X, only when X had string column names.
    feature_importances_ : ndarray of shape (n_features,)
        The mean over the trees of each feature's impurity-decrease share (0 in a tree that
        does not see it), scaled to sum to 1.
    oob_score_ : float
        Accuracy of the out-of-bag predictions, over the samples that have one.
    oob_decision_function_ : ndarray of shape (n_samples, n_classes)
        Mean class probabilities over the trees that left each training sample out; NaN for
        a sample that every tree drew.

    See Also
    --------
    OrvexTreeClassifier : One tree, refined on all the training samples.

    Examples
    --------
    >>> from sklearn.datasets import load_breast_cancer
    >>> from orvex import OrvexForestClassifier
    >>> X, y = load_breast_cancer(return_X_y=True)
    >>> forest = OrvexForestClassifier(n_estimators=30, max_depth=3, oob_score=True)
    >>> forest = forest.fit(X, y)
    >>> len(forest.estimators_), forest.estimators_[0].get_depth() <= 3
    (30, True)
    >>> bool(forest.oob_score_ > 0.9)
    True
    >>> forest.predict_proba(X[:2]).shape
    (2, 2)
    """

    _tree_class = OrvexTreeClassifier
    _tree_parameters = tree_parameter_names(OrvexTreeClassifier)
    _parameter_constraints: ClassVar[dict[str, list[Any]]] = forest_constraints(
        OrvexTreeClassifier)

    def __init__(
        self,
        n_estimators: int = 100,
        *,
        criterion: str | None = None,
        max_depth: int | None = 8,
        min_samples_split: int | float = 2,
        min_samples_leaf: int | float = 1,
        max_branches: int | None = 2,
        min_routing_gain: float = 1e-7,
        max_routing_depth: int | None = None,
        min_impurity_decrease: float = 0.0,
        n_sweeps: int = 0,
        penalty: float = 0.0,
        max_leaf_nodes: int | None = None,
        n_restarts: int | str = 0,
        class_weight: dict[Any, float] | str | None = None,
        search: str = "greedy",
        bootstrap: bool = True,
        max_samples: int | float | None = None,
        max_features: str | int | float | None = "sqrt",
        oob_score: bool = False,
        n_jobs: int | None = None,
        random_state: int | np.random.RandomState | None = None,
        verbose: bool | int = False,
        warm_start: bool = False,
    ) -> None:
        keep_parameters(self, locals())

    def predict(self, X: ArrayLike) -> NDArray[Any]:
        """Class of each sample: the first class of largest mean probability over the trees.

        Parameters
        ----------
        X : array-like of shape (n_samples, n_features)
            Samples; NaN is a missing value.

        Returns
        -------
        ndarray of shape (n_samples,)
            The predicted labels, from `classes_`.

        Examples
        --------
        >>> from sklearn.datasets import load_iris
        >>> from orvex import OrvexForestClassifier
        >>> X, y = load_iris(return_X_y=True)
        >>> forest = OrvexForestClassifier(n_estimators=5, max_depth=2).fit(X, y)
        >>> forest.predict(X[[0, 50, 100]]).tolist()
        [0, 1, 2]
        """
        probabilities = self.predict_proba(X)
        labels: NDArray[Any] = self.classes_[np.argmax(probabilities, axis=1)]
        return labels

    def predict_proba(self, X: ArrayLike) -> NDArray[np.float64]:
        """Mean class probabilities over the trees (a class a tree never saw counts 0 there).

        Parameters
        ----------
        X : array-like of shape (n_samples, n_features)
            Samples; NaN is a missing value.

        Returns
        -------
        ndarray of shape (n_samples, n_classes)
            Probabilities, columns in the order of `classes_`; each row sums to 1.

        Examples
        --------
        >>> from sklearn.datasets import load_iris
        >>> from orvex import OrvexForestClassifier
        >>> X, y = load_iris(return_X_y=True)
        >>> forest = OrvexForestClassifier(n_estimators=5, max_depth=2).fit(X, y)
        >>> forest.predict_proba(X[:1]).round(2).tolist()
        [[1.0, 0.0, 0.0]]
        """
        return self._mean_output(X)

    def _encode_targets(self, targets: NDArray[Any]) -> NDArray[np.intp]:
        check_classification_targets(targets)
        self.classes_, codes = np.unique(targets, return_inverse=True)
        encoded: NDArray[np.intp] = codes.astype(np.intp)
        return encoded

    def _tree_output(self, tree: OrvexTreeBase, X: NDArray[np.float32]) -> NDArray[np.float64]:
        probabilities = np.zeros((len(X), len(self.classes_)))
        native = cast(ClassificationOrvexTree, tree.tree_)
        probabilities[:, tree.classes_] = native.predict_proba(X)
        return probabilities

    def _output_width(self) -> int:
        return len(self.classes_)

    def _set_oob_estimates(self, output: NDArray[np.float64], y: NDArray[Any]) -> None:
        self.oob_decision_function_ = output
        covered = ~np.isnan(output[:, 0])
        self.oob_score_ = (float(accuracy_score(y[covered], np.argmax(output[covered], axis=1)))
                           if covered.any() else np.nan)


class OrvexForestRegressor(RegressorMixin, OrvexForestBase):
    """Forest of multi-way regression trees, each refined by Rebranch on its own sample.

    Each of the `n_estimators` trees is grown on a bootstrap sample of the training rows (or a
    subsample, `max_samples`), every node routing on the best of a random subset of the
    features that it draws for itself (`max_features`; all of them by default), then refined
    by `n_sweeps` Rebranch sweeps on that same sample. The forest predicts the mean of its
    trees' values.

    Parameters
    ----------
    n_estimators : int, default 100
        Number of trees.
    criterion, max_depth, min_samples_split, min_samples_leaf, max_branches, min_routing_gain, \
max_routing_depth, min_impurity_decrease, n_sweeps, penalty, max_leaf_nodes, n_restarts :
        The parameters of every tree, as `OrvexTreeRegressor` has them, with these defaults of
        the forest's: `max_depth` 8, `max_branches` 2, `n_sweeps` 1 and `n_restarts` 0. The
        default `min_samples_leaf` (None) is the tree's default for the distinct rows of the
        tree's own sample. On the 7 real regression sets of bench/forest_quality.py (100
        trees of depth 8, 2 splits each) binary trees reach a mean test R² of 0.572 against
        0.563 for three-way ones, and leaves of 5 or 1 sample 0.552 and 0.566.
    bootstrap, max_samples, n_jobs, random_state, verbose, warm_start :
        As in `OrvexForestClassifier`.
    max_features : {"sqrt", "log2"}, int, float or None, default None
        As in `OrvexForestClassifier`; the default lets every tree see every feature, as in
        scikit-learn's regression forests.
    oob_score : bool, default False
        Estimate R² on the samples each tree left out (`oob_score_`); needs `bootstrap`.

    Attributes
    ----------
    estimators_ : list of OrvexTreeRegressor
        The fitted trees.
    estimators_samples_ : list of ndarray of int
        The training rows of each tree, repeated as often as they were drawn.
    n_features_in_ : int
        Number of features seen by fit.
    feature_names_in_ : ndarray of str
        The column names of X, only when X had string column names.
    feature_importances_ : ndarray of shape (n_features,)
        As for `OrvexForestClassifier`, under the trees' criterion.
    oob_score_ : float
        R² of the out-of-bag predictions, over the samples that have one.
    oob_prediction_ : ndarray of shape (n_samples,)
        Mean value over the trees that left each training sample out; NaN for a sample that
        every tree drew.

    See Also
    --------
    OrvexTreeRegressor : One tree, refined on all the training samples.

    Examples
    --------
    >>> from sklearn.datasets import load_diabetes
    >>> from orvex import OrvexForestRegressor
    >>> X, y = load_diabetes(return_X_y=True)
    >>> forest = OrvexForestRegressor(n_estimators=10, max_depth=3).fit(X, y)
    >>> len(forest.estimators_), round(float(forest.feature_importances_.sum()), 6)
    (10, 1.0)
    >>> bool(forest.score(X, y) > 0.5)
    True
    """

    _tree_class = OrvexTreeRegressor
    _tree_parameters = tree_parameter_names(OrvexTreeRegressor)
    _parameter_constraints: ClassVar[dict[str, list[Any]]] = forest_constraints(
        OrvexTreeRegressor)

    def __init__(
        self,
        n_estimators: int = 100,
        *,
        criterion: str | None = None,
        max_depth: int | None = 8,
        min_samples_split: int | float = 2,
        min_samples_leaf: int | float | None = None,
        max_branches: int | None = 2,
        min_routing_gain: float = 1e-7,
        max_routing_depth: int | None = None,
        min_impurity_decrease: float = 0.0,
        n_sweeps: int = 1,
        penalty: float = 0.0,
        max_leaf_nodes: int | None = None,
        n_restarts: int | str = 0,
        bootstrap: bool = True,
        max_samples: int | float | None = None,
        max_features: str | int | float | None = None,
        oob_score: bool = False,
        n_jobs: int | None = None,
        random_state: int | np.random.RandomState | None = None,
        verbose: bool | int = False,
        warm_start: bool = False,
    ) -> None:
        keep_parameters(self, locals())

    def predict(self, X: ArrayLike) -> NDArray[np.float64]:
        """Value of each sample: the mean of the trees' values.

        Parameters
        ----------
        X : array-like of shape (n_samples, n_features)
            Samples; NaN is a missing value.

        Returns
        -------
        ndarray of shape (n_samples,)
            The predicted values.

        Examples
        --------
        >>> import numpy as np
        >>> from orvex import OrvexForestRegressor
        >>> X = np.arange(40.0).reshape(-1, 1)
        >>> y = (X[:, 0] >= 20).astype(float)
        >>> forest = OrvexForestRegressor(n_estimators=5, max_depth=1).fit(X, y)
        >>> forest.predict([[0.0], [39.0]]).tolist()
        [0.0, 1.0]
        """
        values: NDArray[np.float64] = self._mean_output(X)[:, 0]
        return values

    def _encode_targets(self, targets: NDArray[Any]) -> NDArray[np.float64]:
        return np.asarray(targets, dtype=np.float64)

    def _tree_output(self, tree: OrvexTreeBase, X: NDArray[np.float32]) -> NDArray[np.float64]:
        values: NDArray[np.float64] = tree.tree_.predict(X)
        return values[:, None]

    def _output_width(self) -> int:
        return 1

    def _set_oob_estimates(self, output: NDArray[np.float64], y: NDArray[Any]) -> None:
        self.oob_prediction_ = output[:, 0]
        covered = ~np.isnan(self.oob_prediction_)
        self.oob_score_ = (float(r2_score(y[covered], self.oob_prediction_[covered]))
                           if covered.any() else np.nan)
