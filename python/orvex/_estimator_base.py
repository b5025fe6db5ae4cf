"""What the classifier and the regressor share: parameters, input checks, growth followed by
refinement, and the methods that only read the fitted native tree."""

from __future__ import annotations

import math
from dataclasses import dataclass, replace
from functools import partial
from numbers import Integral, Real
from typing import Any, ClassVar, Self

import numpy as np
from numpy.typing import ArrayLike, NDArray
from sklearn.base import BaseEstimator
from sklearn.utils import Bunch, Tags, check_random_state
from sklearn.utils.validation import check_is_fitted, validate_data

from orvex._docstrings import FITTED_EXAMPLE, FRAME_EXAMPLE, SAMPLES_PARAMETER, fill_doc
from orvex._exact_subtrees import ExactSearch, refit_bottom_subtrees
from orvex._refinement import NativeTree, penalised_loss, refine_native_tree
from orvex._threads import native_threads
from orvex._training_inputs import checked_training_samples, checked_weights
from orvex._tree_measures import (
    importances_from_impurities,
    leaf_count,
    tree_depth,
    weighted_impurities,
)
from orvex._validation import Interval, RealNotInt, StrOptions, validate_params

DEFAULT_SWEEPS = 3
"""Refinement sweeps after growth; see the estimators' docstrings for how it was chosen."""
LARGEST_COUNT = 2**64 - 1
"""The native trees and Rebranch hold counts, depths and sweeps in 64 bits: a larger one is
refused by parameter validation rather than by the native call's argument matching."""


@dataclass(frozen=True)
class FittedModel:
    """Everything a fit learns, published by one assignment: a reader on another thread sees the
    previous model or the new one, never the classes of one with the tree of the other."""

    tree: NativeTree
    n_features_in: int
    feature_names_in: NDArray[np.object_] | None
    feature_importances: NDArray[np.float64]
    classes: NDArray[Any] | None = None


def keep_parameters(estimator: BaseEstimator, arguments: dict[str, Any]) -> None:
    """Stores a constructor's arguments (its `locals()`) as the estimator's parameters,
    unchanged, as scikit-learn asks: each estimator's signature lists them, so the body need not
    name them all again."""
    for name, value in arguments.items():
        if name not in ("self", "__class__"):
            setattr(estimator, name, value)


class OrvexTreeBase(BaseEstimator):
    """Grows a native multi-way tree, then refines it with a few Rebranch sweeps."""

    _parameter_constraints: ClassVar[dict[str, list[Any]]] = {
        "criterion": [str, None],
        "max_depth": [Interval(Integral, 1, LARGEST_COUNT, closed="both"), None],
        "min_samples_split": [Interval(Integral, 2, LARGEST_COUNT, closed="both"),
                              Interval(RealNotInt, 0, 1, closed="right")],
        "min_samples_leaf": [Interval(Integral, 1, LARGEST_COUNT, closed="both"),
                             Interval(RealNotInt, 0, 1, closed="neither")],
        "max_branches": [Interval(Integral, 2, LARGEST_COUNT, closed="both"), None],
        "min_routing_gain": [Interval(Real, 0, None, closed="left")],
        "max_routing_depth": [Interval(Integral, 1, LARGEST_COUNT, closed="both"), None],
        "min_impurity_decrease": [Interval(Real, 0, None, closed="left")],
        "n_sweeps": [Interval(Integral, 0, LARGEST_COUNT, closed="both")],
        "penalty": [Interval(Real, 0, None, closed="left")],
        "verbose": ["boolean"],
        "max_leaf_nodes": [Interval(Integral, 2, LARGEST_COUNT, closed="both"), None],
        "random_state": ["random_state"],
        "n_restarts": [Interval(Integral, 0, LARGEST_COUNT, closed="both"), StrOptions({"auto"})],
        "n_jobs": [
            Interval(Integral, None, -1, closed="right"),
            Interval(Integral, 1, None, closed="left"),
            None,
        ],
    }
    _default_criterion: ClassVar[str]

    # The parameters, which each estimator's own signature lists with its defaults and
    # keep_parameters stores.
    criterion: str | None
    max_depth: int | None
    min_samples_split: int | float
    min_samples_leaf: int | float | None
    max_branches: int | None
    min_routing_gain: float
    max_routing_depth: int | None
    min_impurity_decrease: float
    n_sweeps: int
    penalty: float
    verbose: bool
    max_leaf_nodes: int | None
    random_state: int | np.random.RandomState | None
    n_restarts: int | str
    n_jobs: int | None

    def __sklearn_tags__(self) -> Tags:
        tags = super().__sklearn_tags__()
        tags.input_tags.allow_nan = True
        return tags

    @fill_doc(fitted_example=FITTED_EXAMPLE)
    def fit(
        self, X: ArrayLike, y: ArrayLike, sample_weight: ArrayLike | None = None
    ) -> Self:
        """Grow the tree on X and y, then refine it with `n_sweeps` sweeps.

        Parameters
        ----------
        X : array-like of shape (n_samples, n_features)
            Training samples; NaN is a missing value, which every routing sends to a child.
        y : array-like of shape (n_samples,)
            Class labels of any kind (classifier) or finite targets (regressor).
        sample_weight : array-like of shape (n_samples,), float or None, default None
            Non-negative weights, not all zero; None weighs every sample 1.

        Returns
        -------
        self
            The fitted estimator.

        Examples
        --------
        {fitted_example}
        >>> model.get_n_leaves(), model.n_features_in_
        (2, 2)
        """
        validate_params(self)
        features, targets, shape = checked_training_samples(self, X, y)
        self._fit_checked(features, targets, sample_weight,
                         getattr(shape, "feature_names_in_", None))
        return self

    def _fit_checked(
        self,
        X: NDArray[np.float32],
        y: NDArray[Any],
        sample_weight: ArrayLike | None,
        feature_names_in: NDArray[np.object_] | None = None,
        growth: dict[str, Any] | None = None,
    ) -> None:
        """Fit on samples and parameters already checked, as `fit` checks them.

        A forest fits many trees on samples it checked once; checking them again per tree
        would cost it more than some trees take to grow.

        Parameters
        ----------
        X : ndarray of float32, shape (n_samples, n_features)
            Training samples as `fit` converts them; NaN is a missing value.
        y : ndarray of shape (n_samples,)
            Labels or targets that passed `fit`'s checks.
        sample_weight : array-like of shape (n_samples,) or None
            Sample weights, as for `fit`.
        feature_names_in : ndarray of str or None, default None
            The column names X had, if any.
        growth : dict or None, default None
            Keywords of the native fit: `max_features` and `feature_seed`, which draw the
            candidate features of every node as a forest draws them, and `release_gil`, which
            grows without the interpreter lock so that a forest's trees grow side by side;
            None searches every feature under the lock.

        Examples
        --------
        >>> import numpy as np
        >>> from orvex import OrvexTreeClassifier
        >>> X = np.array([[0.0], [1.0], [2.0], [10.0], [11.0], [12.0]], dtype=np.float32)
        >>> model = OrvexTreeClassifier(max_depth=1)
        >>> model._fit_checked(X, np.array([0, 0, 0, 1, 1, 1]), None,
        ...                    growth={"max_features": 1, "feature_seed": 3})
        >>> model.get_n_leaves()
        2
        """
        encoded, classes = self._encode_targets(y)
        weights = self._training_weights(sample_weight, X, y)
        search = self._bottom_search(X, encoded, weights, classes)
        threads = (native_threads(self.n_jobs),) * 2  # refinement's and growth's
        tree = self._grown_and_refined(
            X, encoded, weights, weights, search, classes, threads, growth)
        restarts = (self._auto_restarts(X, search) if self.n_restarts == "auto"
                    else int(self.n_restarts))
        if restarts:
            tree = self._best_of_restarts(
                tree, restarts, X, encoded, weights, search, classes, threads, growth)
        importances = fitted_importances(tree, X, encoded, weights, X.shape[1])
        self.publish(FittedModel(tree, X.shape[1], feature_names_in, importances, classes))

    def _grown_and_refined(
        self,
        X: NDArray[np.float32],
        y: NDArray[Any],
        sample_weight: NDArray[np.float32] | None,
        start_weight: NDArray[np.float32] | None,
        search: ExactSearch | None,
        classes: NDArray[Any] | None,
        threads: tuple[int, int],
        growth: dict[str, Any] | None = None,
    ) -> NativeTree:
        """A tree grown on the samples weighted by start_weight (the training weights, or a
        bootstrap of them), then given the statistics of the training weights and refined;
        `threads` are the native threads of refinement and of growth, `growth` further
        keywords of the native fit (see `_fit_checked`)."""
        refinement_threads, growth_threads = threads
        tree = self._new_native_tree(len(X), classes)
        tree.fit(X, y, sample_weight=start_weight, n_threads=growth_threads,
                 **(growth or {}))
        after_sweep = None
        if search is not None:
            start = search if start_weight is sample_weight else replace(
                search, weights=np.asarray(start_weight, dtype=np.float64))
            # Lookahead growth of the whole tree, kept when it beats the greedy one.
            refit_bottom_subtrees(tree, start, levels=search.max_depth)
            after_sweep = partial(refit_bottom_subtrees, search=search)
        if start_weight is not sample_weight:
            tree.restate_statistics(X, y, sample_weight=sample_weight)
            if search is not None:
                refit_bottom_subtrees(tree, search)  # the bottom, exact for the real weights
        elif search is not None and search.max_depth <= 2:
            return tree  # the exact search's tree, which no sweep can better
        refine_native_tree(
            tree, X, y, sample_weight, self.n_sweeps, self.penalty, self.verbose, after_sweep,
            refinement_threads,
        )
        return tree

    def _best_of_restarts(
        self,
        tree: NativeTree,
        restarts: int,
        X: NDArray[np.float32],
        y: NDArray[Any],
        sample_weight: NDArray[np.float32] | None,
        search: ExactSearch | None,
        classes: NDArray[Any] | None,
        threads: tuple[int, int],
        growth: dict[str, Any] | None = None,
    ) -> NativeTree:
        """The tree of lowest penalised training loss among the given one and `restarts`
        trees grown on bootstrap samples (Poisson counts times the weights), then refined on
        the training samples; ties keep the earlier tree."""
        # None is a fixed seed, as in LightGBM, so that a default fit is reproducible.
        random = check_random_state(0 if self.random_state is None else self.random_state)
        weights = np.ones(len(X), np.float32) if sample_weight is None else sample_weight
        best = penalised_loss(tree, X, y, sample_weight, self.penalty)
        for _ in range(restarts):
            bootstrap = (random.poisson(1.0, len(X)) * weights).astype(np.float32)
            if not bootstrap.sum() > 0:
                continue
            candidate = self._grown_and_refined(
                X, y, sample_weight, bootstrap, search, classes, threads, growth)
            loss = penalised_loss(candidate, X, y, sample_weight, self.penalty)
            if loss < best:
                tree, best = candidate, loss
        return tree

    def penalty_path(
        self, X: ArrayLike, y: ArrayLike, sample_weight: ArrayLike | None = None
    ) -> Bunch:
        """Compute the penalties at which the tree fitted at `penalty=0` would lose routings.

        The path prunes by weakest links, as scikit-learn's `cost_complexity_pruning_path`; the
        estimator itself is not fitted. A breakpoint's effective penalty is
        (its subtree's loss as one leaf - the subtree's loss) / total training weight / the
        subtree's routings, which is how refinement charges `penalty`
        (python/orvex/penalty_path.py).

        Cross-validate over the breakpoints `penalties` themselves, as over scikit-learn's
        `ccp_alphas`: refinement drops a routing whose gain is at most the penalty, so a
        breakpoint already removes its links. Refinement weighs each routing against sending
        every sample to one child whose prediction stays as it is, a worse alternative than the
        path's collapsed leaf, and starts from the greedy tree; so a tree fitted at
        `penalties[i]` mostly keeps at least `n_leaves[i]` leaves after `orvex.prune`, often
        more, and occasionally fewer. The classifier's exact search (`search`) charges the
        penalty while it grows, so there the tree fitted at a penalty may differ more.

        Parameters
        ----------
        X : array-like of shape (n_samples, n_features)
            Training samples, as for `fit`.
        y : array-like of shape (n_samples,)
            Labels or targets, as for `fit`.
        sample_weight : array-like of shape (n_samples,) or None, default None
            Sample weights, as for `fit`.

        Returns
        -------
        Bunch
            Three arrays: `penalties`, increasing from 0.0, each the smallest penalty of its
            tree; `losses`, that tree's training loss (the weighted error rate for
            classification, the weighted mean squared or absolute error for regression), which
            does not decrease; `n_leaves`, its leaves, ending at 1.

        Raises
        ------
        ValueError
            When `n_sweeps=0`, where the penalty changes nothing.

        Examples
        --------
        >>> from orvex import OrvexTreeClassifier
        >>> X = [[0.0], [1.0], [2.0], [3.0], [10.0], [11.0], [12.0], [13.0]]
        >>> path = OrvexTreeClassifier(max_depth=2).penalty_path(X, [0, 0, 1, 0, 1, 1, 1, 1])
        >>> path.n_leaves.tolist()[-1]
        1
        """
        # The path prunes its copy with orvex.prune, which reads this module.
        from orvex.penalty_path import penalty_path

        return penalty_path(self, X, y, sample_weight)

    @fill_doc(fitted_example=FITTED_EXAMPLE)
    def get_depth(self) -> int:
        """Return the depth of the fitted tree.

        Returns
        -------
        int
            The most splits from the root to a leaf; 0 for a lone root.

        Examples
        --------
        {fitted_example}
        >>> model.get_depth()
        1
        """
        check_is_fitted(self)
        tree = self.tree_
        return tree_depth(tree.nodes, tree.root)

    @fill_doc(fitted_example=FITTED_EXAMPLE)
    def get_n_leaves(self) -> int:
        """Return the number of leaves of the fitted tree.

        Returns
        -------
        int
            The leaves, 1 for a lone root.

        Examples
        --------
        {fitted_example}
        >>> model.get_n_leaves()
        2
        """
        check_is_fitted(self)
        tree = self.tree_
        return leaf_count(tree.nodes, tree.root)

    def __sklearn_is_fitted__(self) -> bool:
        return "_fitted" in vars(self)

    @property
    @fill_doc(frame_example=FRAME_EXAMPLE)
    def tree_(self) -> NativeTree:
        """The fitted native tree.

        Examples
        --------
        {frame_example}
        >>> model.tree_.criterion, model.tree_.max_depth
        ('gini', 1)
        """
        return self.fitted_model().tree

    @property
    @fill_doc(frame_example=FRAME_EXAMPLE)
    def n_features_in_(self) -> int:
        """The number of features fit saw.

        Examples
        --------
        {frame_example}
        >>> model.n_features_in_
        2
        """
        return self.fitted_model().n_features_in

    @property
    @fill_doc(frame_example=FRAME_EXAMPLE)
    def feature_names_in_(self) -> NDArray[np.object_]:
        """The column names of X that fit saw; AttributeError where X had none.

        Examples
        --------
        {frame_example}
        >>> model.feature_names_in_.tolist()
        ['age', 'debt']
        """
        names = self.fitted_model().feature_names_in
        if names is None:
            raise AttributeError(
                f"{type(self).__name__} was fitted on X without feature names")
        return names

    @property
    @fill_doc(frame_example=FRAME_EXAMPLE)
    def feature_importances_(self) -> NDArray[np.float64]:
        """Each feature's share of the weighted impurity decrease its routings bring.

        Examples
        --------
        {frame_example}
        >>> model.feature_importances_.tolist()
        [1.0, 0.0]
        """
        return self.fitted_model().feature_importances

    @fill_doc(fitted_example=FITTED_EXAMPLE)
    def publish(self, fitted: FittedModel) -> None:
        """Make `fitted` the estimator's model, all of its attributes in one assignment.

        Parameters
        ----------
        fitted : FittedModel
            The model a fit, a refinement or a pruning produced.

        Examples
        --------
        {fitted_example}
        >>> other = OrvexTreeClassifier()
        >>> other.publish(model.fitted_model())
        >>> other.get_n_leaves()
        2
        """
        self._fitted = fitted

    @fill_doc(fitted_example=FITTED_EXAMPLE)
    def fitted_model(self) -> FittedModel:
        """Return the fitted model, read once so that its attributes belong together.

        Returns
        -------
        FittedModel
            The native tree, the classes and the input attributes of one fit.

        Raises
        ------
        AttributeError
            Before fit.

        Examples
        --------
        {fitted_example}
        >>> model.fitted_model().classes.tolist()
        [0, 1]
        """
        fitted: FittedModel | None = vars(self).get("_fitted")
        if fitted is None:
            raise AttributeError(f"this {type(self).__name__} is not fitted yet")
        return fitted

    @fill_doc(fitted_example=FITTED_EXAMPLE, samples_parameter=SAMPLES_PARAMETER)
    def apply(self, X: ArrayLike) -> NDArray[np.intp]:
        """Return the id of the leaf each sample reaches.

        Parameters
        ----------
        {samples_parameter}

        Returns
        -------
        ndarray of shape (n_samples,)
            Each sample's leaf, an index into `tree_.nodes`.

        Examples
        --------
        {fitted_example}
        >>> leaves = model.apply([[0.5, 5.0], [11.5, 5.0]])
        >>> [model.tree_.nodes[leaf]["is_leaf"] for leaf in leaves]
        [True, True]
        """
        fitted, features = self._fitted_and_features(X)
        return fitted.tree.apply(features).astype(np.intp)

    @fill_doc(fitted_example=FITTED_EXAMPLE)
    def export_text(self, decimals: int = 2) -> str:
        """Return the tree as indented rules.

        Parameters
        ----------
        decimals : int, default 2
            Decimals of the thresholds and leaf values shown.

        Returns
        -------
        str
            One line per routing bin and leaf, with the feature names fit saw, if any.

        Examples
        --------
        {fitted_example}
        >>> print(model.export_text())
        |--- feature_0 <= 6.00 or feature_0 is missing
        |   |--- class: 0 (weights: 3.00 0.00)
        |--- feature_0 > 6.00
        |   |--- class: 1 (weights: 0.00 3.00)
        <BLANKLINE>
        """
        check_is_fitted(self)
        fitted = self.fitted_model()
        names = fitted.feature_names_in
        text = fitted.tree.export_text(
            feature_names=None if names is None else list(names), decimals=decimals
        )
        return self._name_leaf_outputs(text, fitted.classes)

    def native_settings(self, n_samples: int | None = None) -> dict[str, Any]:
        """Return the constructor arguments of the estimator's native tree.

        Parameters
        ----------
        n_samples : int or None, default None
            The training samples of the fit, which fractional sample limits and the
            regressor's default leaf depend on; None where neither applies.

        Returns
        -------
        dict
            Keyword arguments of `OrvexTrees.ClassificationOrvexTree` or
            `OrvexTrees.RegressionOrvexTree`.

        Examples
        --------
        >>> from orvex import OrvexTreeClassifier
        >>> settings = OrvexTreeClassifier(min_samples_leaf=0.05).native_settings(150)
        >>> settings["criterion"], settings["min_samples_leaf"]
        ('gini', 8)
        """
        return {
            "criterion": self.criterion or self._default_criterion,
            "max_depth": self.max_depth,
            "min_samples_split": self._split_size(n_samples),
            "min_samples_leaf": self._leaf_size(n_samples),
            "max_branches": self.max_branches,
            "min_routing_gain": self.min_routing_gain,
            "max_routing_depth": self.max_routing_depth,
            "min_impurity_decrease": self.min_impurity_decrease,
            "max_leaf_nodes": self.max_leaf_nodes,
        }

    @fill_doc(fitted_example=FITTED_EXAMPLE)
    def refinement_inputs(
        self, X: ArrayLike, y: ArrayLike, sample_weight: ArrayLike | None
    ) -> tuple[NDArray[np.float32], NDArray[Any], NDArray[np.float32] | None]:
        """Check X, y and the weights as fit does, and against the fitted estimator.

        Parameters
        ----------
        X : array-like of shape (n_samples, n_features)
            Samples to refine on.
        y : array-like of shape (n_samples,)
            Labels among `classes_`, or targets.
        sample_weight : array-like of shape (n_samples,) or None
            Sample weights; None weighs every sample 1.

        Returns
        -------
        tuple
            X as float32, y encoded as the native tree takes it, and the weights as float32 (or
            None), with any class weights folded in.

        Examples
        --------
        {fitted_example}
        >>> features, codes, weights = model.refinement_inputs(X, [0, 0, 0, 1, 1, 1], None)
        >>> features.dtype, codes.tolist(), weights
        (dtype('float32'), [0, 0, 0, 1, 1, 1], None)
        """
        return self.model_and_refinement_inputs(X, y, sample_weight)[1:]

    @fill_doc(fitted_example=FITTED_EXAMPLE)
    def model_and_refinement_inputs(
        self, X: ArrayLike, y: ArrayLike, sample_weight: ArrayLike | None
    ) -> tuple[FittedModel, NDArray[np.float32], NDArray[Any], NDArray[np.float32] | None]:
        """Return the fitted model and the refinement inputs checked against that model.

        Parameters
        ----------
        X, y, sample_weight : array-like, array-like, array-like or None
            As for `refinement_inputs`.

        Returns
        -------
        tuple
            The model, then the inputs as `refinement_inputs` gives them.

        Examples
        --------
        {fitted_example}
        >>> fitted, *inputs = model.model_and_refinement_inputs(X, [0, 0, 0, 1, 1, 1], None)
        >>> fitted is model.fitted_model()
        True
        """
        fitted, features = self._fitted_and_features(X)
        _, labels, _ = checked_training_samples(self, features, y)
        targets = self._encode_known_targets(labels, fitted.classes)
        return fitted, features, targets, self._training_weights(sample_weight, features, labels)

    def _fitted_and_features(self, X: ArrayLike) -> tuple[FittedModel, NDArray[np.float32]]:
        """The fitted model and X checked against it. X is checked against the attributes that
        another thread's fit may replace meanwhile, so the check is repeated until it ran on
        one model from start to end."""
        check_is_fitted(self)
        while True:
            fitted = self.fitted_model()
            features: NDArray[np.float32] = validate_data(
                self, X, reset=False, dtype=np.float32, ensure_all_finite="allow-nan"
            )
            if self.fitted_model() is fitted:
                return fitted, features

    def _training_weights(
        self, sample_weight: ArrayLike | None, features: NDArray[np.float32], y: ArrayLike
    ) -> NDArray[np.float32] | None:
        """The weights growth and refinement see; the classifier folds in `class_weight`."""
        return checked_weights(sample_weight, features)

    def _bottom_search(
        self, X: NDArray[np.float32], y: NDArray[Any], sample_weight: NDArray[np.float32] | None,
        classes: NDArray[Any] | None,
    ) -> ExactSearch | None:
        """The exact search that grows the tree by lookahead and replaces its bottom subtrees
        after every sweep, where it applies (classification only)."""
        return None

    def _auto_restarts(self, X: NDArray[np.float32], search: ExactSearch | None) -> int:
        """The restarts of n_restarts="auto"; the classifier's, where they pay."""
        return 0

    def _leaf_size(self, n_samples: int | None) -> int:
        """The fewest samples per leaf of a fit on `n_samples` samples: `min_samples_leaf`, a
        fraction of them rounded up, or where it is None (which only the regressor admits) its
        default for that many."""
        if self.min_samples_leaf is None:
            return self._default_leaf_size(n_samples)
        return sample_count(self.min_samples_leaf, n_samples, "min_samples_leaf")

    def _split_size(self, n_samples: int | None) -> int:
        """The fewest samples a node needs to be split in a fit on `n_samples` samples."""
        return max(2, sample_count(self.min_samples_split, n_samples, "min_samples_split"))

    def _default_leaf_size(self, n_samples: int | None) -> int:
        raise NotImplementedError

    def _new_native_tree(self, n_samples: int, classes: NDArray[Any] | None) -> NativeTree:
        raise NotImplementedError

    def _encode_targets(self, targets: NDArray[Any]) -> tuple[NDArray[Any], NDArray[Any] | None]:
        """The targets as the native tree takes them, and the classes they encode (None for
        regression)."""
        raise NotImplementedError

    def _encode_known_targets(
        self, targets: NDArray[Any], classes: NDArray[Any] | None
    ) -> NDArray[Any]:
        return self._encode_targets(targets)[0]

    def _name_leaf_outputs(self, text: str, classes: NDArray[Any] | None) -> str:
        return text


def sample_count(limit: float, n_samples: int | None, name: str) -> int:
    """A sample limit as a count, as scikit-learn reads it: an int is the count, a fraction in
    (0, 1] stands for ceil(fraction * n_samples)."""
    if isinstance(limit, Integral):
        return int(limit)
    if n_samples is None:
        raise ValueError(f"{name}={limit!r} is a fraction of the training samples, "
                         "which are not known here")
    return math.ceil(limit * n_samples)


def fitted_importances(
    tree: NativeTree,
    X: NDArray[np.float32],
    y: NDArray[Any],
    sample_weight: NDArray[np.float32] | None,
    n_features: int,
) -> NDArray[np.float64]:
    """`feature_importances_` of the tree from the encoded samples it was fitted or refined on:
    each feature's share of the weighted impurity decrease of the routings on it, under the
    tree's criterion (weighted absolute deviation for absolute error)."""
    weights = np.ones(len(X)) if sample_weight is None else sample_weight.astype(np.float64)
    leaves = tree.apply(X).astype(np.intp)
    nodes = tree.nodes  # built anew at every access
    impurity = weighted_impurities(nodes, tree.root, leaves, y, weights, tree.criterion)
    return importances_from_impurities(nodes, tree.root, impurity, n_features)
