"""What the forest classifier and regressor share: the forest's own parameters, the bagging loop
on joblib, out-of-bag estimates and the averaging of the trees' outputs."""

from __future__ import annotations

import warnings
from numbers import Integral
from typing import Any, ClassVar, Self, cast

import numpy as np
from joblib import Parallel, delayed
from numpy.typing import ArrayLike, NDArray
from sklearn.base import BaseEstimator
from sklearn.utils import Tags
from sklearn.utils.validation import check_is_fitted, validate_data

from orvex._estimator_base import OrvexTreeBase
from orvex._forest_draws import (
    TreeDraw,
    n_drawn_features,
    n_drawn_samples,
    tree_draw,
    tree_seeds,
)
from orvex._progress import with_progress
from orvex._threads import native_threads
from orvex._training_inputs import checked_training_samples, checked_weights
from orvex._validation import Interval, RealNotInt, StrOptions, validate_params

FOREST_PARAMETERS = ("n_estimators", "bootstrap", "max_samples", "max_features", "oob_score",
                     "n_jobs", "random_state", "verbose", "warm_start")
"""The forest's own parameters; `random_state`, `n_jobs` and `verbose` mean the forest's (its
draws, its parallel trees, its progress bar), so a tree keeps its own defaults for them."""


_FOREST_CONSTRAINTS: dict[str, list[Any]] = {
    "n_estimators": [Interval(Integral, 1, None, closed="left")],
    "bootstrap": ["boolean"],
    "max_samples": [None, Interval(RealNotInt, 0.0, 1.0, closed="right"),
                    Interval(Integral, 1, None, closed="left")],
    "max_features": [StrOptions({"sqrt", "log2"}), Interval(Integral, 1, None, closed="left"),
                     Interval(RealNotInt, 0.0, 1.0, closed="right"), None],
    "oob_score": ["boolean"],
    "n_jobs": [Integral, None],
    "random_state": ["random_state"],
    "verbose": ["boolean", Interval(Integral, 0, None, closed="left")],
    "warm_start": ["boolean"],
}


def tree_parameter_names(tree_class: type[OrvexTreeBase]) -> tuple[str, ...]:
    """The growth and refinement parameters a forest passes to each of its trees by the tree's
    own names: every parameter of `tree_class` that is not also the forest's. This is the one
    list of them; the forests' signatures repeat the names because scikit-learn reads them."""
    return tuple(name for name in tree_class._get_param_names() if name not in FOREST_PARAMETERS)


def forest_constraints(tree_class: type[OrvexTreeBase]) -> dict[str, list[Any]]:
    """The forest's own parameter constraints and those of its tree parameters, as the tree
    states them."""
    tree_constraints = tree_class._parameter_constraints
    return {**{name: tree_constraints[name] for name in tree_parameter_names(tree_class)},
            **_FOREST_CONSTRAINTS}


class OrvexForestBase(BaseEstimator):
    """Bagged trees, each grown and refined on its own sample of the rows, every node routing on
    the best of its own random draw of the columns."""

    _tree_class: ClassVar[type[OrvexTreeBase]]
    _tree_parameters: ClassVar[tuple[str, ...]]

    def __sklearn_tags__(self) -> Tags:
        tags = super().__sklearn_tags__()
        tags.input_tags.allow_nan = True
        return tags

    def fit(self, X: ArrayLike, y: ArrayLike, sample_weight: ArrayLike | None = None) -> Self:
        """Grow and refine the trees, adding to those of an earlier fit under `warm_start`.

        Parameters
        ----------
        X : array-like of shape (n_samples, n_features)
            Training samples; NaN is a missing value.
        y : array-like of shape (n_samples,)
            Class labels (classifier) or target values (regressor).
        sample_weight : array-like of shape (n_samples,), default None
            Weights of the samples, multiplied by each sample's count in a tree's sample.

        Returns
        -------
        self
            The fitted forest.

        Examples
        --------
        >>> from sklearn.datasets import load_iris
        >>> from orvex import OrvexForestClassifier
        >>> X, y = load_iris(return_X_y=True)
        >>> forest = OrvexForestClassifier(n_estimators=4, max_depth=2, warm_start=True)
        >>> len(forest.fit(X, y).estimators_)
        4
        >>> len(forest.set_params(n_estimators=6).fit(X, y).estimators_)
        6
        """
        validate_params(self)
        native_threads(self.n_jobs)  # refuses 0 in the trees' words
        if self.oob_score and not self.bootstrap:
            raise ValueError("Out of bag estimation only available if bootstrap=True")
        features, targets, shape = checked_training_samples(self, X, y)
        weights = checked_weights(sample_weight, features)
        encoded = self._encode_targets(targets)
        kept = self._kept_trees(shape.n_features_in_)
        node_features = n_drawn_features(self.max_features, shape.n_features_in_)
        draw_sizes = (len(features), n_drawn_samples(self.max_samples, len(features)),
                      self.bootstrap)
        seeds = tree_seeds(self.random_state, len(kept), self.n_estimators)
        settings = self._tree_settings()
        # joblib takes the tasks a few at a time, so only the draws of the trees in flight
        # (a count per training row each) are held at once.
        fits = self._parallel(return_as="generator")(
            delayed(_fit_tree)(self._tree_class, settings, tree_draw(seed, *draw_sizes),
                               features, encoded, weights, node_features)
            for seed in seeds)
        label = type(self).__name__
        self.estimators_ = kept + list(with_progress(fits, len(seeds), label,
                                                     bool(self.verbose)))
        self.n_features_in_ = shape.n_features_in_
        self._draw_sizes = draw_sizes
        if hasattr(shape, "feature_names_in_"):
            self.feature_names_in_ = shape.feature_names_in_
        else:
            self.__dict__.pop("feature_names_in_", None)  # from an earlier fit on named columns
        if self.oob_score:
            self._set_oob_estimates(self._oob_output(features, draw_sizes), encoded)
        return self

    def __sklearn_is_fitted__(self) -> bool:
        return "estimators_" in vars(self)

    @property
    def feature_importances_(self) -> NDArray[np.float64]:
        """Each feature's mean share of the trees' impurity decrease, scaled to sum to 1.

        All zeros when no tree splits.

        Returns
        -------
        ndarray of shape (n_features,)
            The importances.

        Examples
        --------
        >>> import numpy as np
        >>> from orvex import OrvexForestClassifier
        >>> X = np.array([[0.0, 5.0], [1.0, 5.0], [2.0, 5.0], [3.0, 5.0]] * 5)
        >>> y = np.array([0, 0, 1, 1] * 5)
        >>> forest = OrvexForestClassifier(n_estimators=3).fit(X, y)
        >>> forest.feature_importances_.tolist()
        [1.0, 0.0]
        """
        check_is_fitted(self)
        mean = np.mean([tree.feature_importances_ for tree in self.estimators_], axis=0)
        return mean / mean.sum() if mean.sum() > 0 else mean

    @property
    def estimators_samples_(self) -> list[NDArray[np.intp]]:
        """The training rows of each tree, as indices into the X of the last fit.

        A row is repeated as often as the tree's bootstrap drew it.

        Returns
        -------
        list of ndarray of int
            One array of rows per tree, in the order of `estimators_`.

        Examples
        --------
        >>> import numpy as np
        >>> from orvex import OrvexForestClassifier
        >>> X, y = np.arange(10.0).reshape(-1, 1), np.arange(10) % 2
        >>> forest = OrvexForestClassifier(n_estimators=2, max_samples=4).fit(X, y)
        >>> [len(rows) for rows in forest.estimators_samples_]
        [4, 4]
        """
        check_is_fitted(self)
        sizes = self._draw_sizes
        return [np.repeat(np.arange(sizes[0]), tree_draw(tree_seed(tree), *sizes).counts)
                for tree in self.estimators_]

    def _kept_trees(self, n_features: int) -> list[OrvexTreeBase]:
        """The trees a warm start keeps (none otherwise)."""
        if not self.warm_start or not hasattr(self, "estimators_"):
            return []
        if n_features != self.n_features_in_:
            raise ValueError(f"X has {n_features} features, but {type(self).__name__} is "
                             f"expecting {self.n_features_in_} features as input.")
        if self.n_estimators < len(self.estimators_):
            raise ValueError(f"n_estimators={self.n_estimators} must be larger or equal to "
                             f"len(estimators_)={len(self.estimators_)} when warm_start==True")
        if self.n_estimators == len(self.estimators_):
            warnings.warn("Warm-start fitting without increasing n_estimators does not fit new "
                          "trees.", UserWarning, stacklevel=3)
        return list(self.estimators_)

    def _tree_settings(self) -> dict[str, Any]:
        """The constructor arguments of every tree but its seed: the forest's tree parameters,
        on one native thread, since the forest grows and refines its trees in parallel rather
        than their nodes."""
        return {**{name: getattr(self, name) for name in self._tree_parameters}, "n_jobs": 1}

    def _parallel(self, **options: Any) -> Parallel:
        # Threads share X: growth, refinement and prediction release the GIL.
        return Parallel(n_jobs=native_threads(self.n_jobs), prefer="threads", **options)

    def _oob_output(self, X: NDArray[np.float32],
                    draw_sizes: tuple[Any, ...]) -> NDArray[np.float64]:
        """Each sample's output averaged over the trees whose sample left it out; NaN for a
        sample that every tree drew, with a warning, as there is nothing to average."""
        outputs = self._parallel()(
            delayed(_oob_tree_output)(self, tree, tree_draw(tree_seed(tree), *draw_sizes), X)
            for tree in self.estimators_)
        total = np.zeros((len(X), self._output_width()))
        counts = np.zeros(len(X))
        for rows, output in outputs:
            total[rows] += output
            counts[rows] += 1
        if not counts.all():
            warnings.warn("Some inputs do not have OOB scores. This probably means too few trees "
                          "were used to compute any reliable OOB estimates.", UserWarning,
                          stacklevel=3)
        with np.errstate(invalid="ignore", divide="ignore"):
            mean: NDArray[np.float64] = total / counts[:, None]
        return mean

    def _mean_output(self, X: ArrayLike) -> NDArray[np.float64]:
        """The trees' mean output on X, over row chunks in parallel: every row sums its trees in
        tree order, so the result does not depend on `n_jobs`."""
        check_is_fitted(self)
        features = validate_data(self, X, reset=False, dtype=np.float32,
                                 ensure_all_finite="allow-nan")
        chunks = np.array_split(np.arange(len(features)), native_threads(self.n_jobs))
        parts = self._parallel()(delayed(self._summed_output)(features[rows])
                                 for rows in chunks if len(rows))
        total = np.concatenate(parts) if parts else np.zeros((0, self._output_width()))
        mean: NDArray[np.float64] = total / len(self.estimators_)
        return mean

    def _summed_output(self, X: NDArray[np.float32]) -> NDArray[np.float64]:
        total = np.zeros((len(X), self._output_width()))
        for tree in self.estimators_:
            total += self._tree_output(tree, X)
        return total

    def _encode_targets(self, targets: NDArray[Any]) -> NDArray[Any]:
        """The targets the trees are fitted on; the classifier records its classes here."""
        raise NotImplementedError

    def _tree_output(self, tree: OrvexTreeBase, X: NDArray[np.float32]) -> NDArray[np.float64]:
        """One tree's output on X, of shape (n_samples, output width)."""
        raise NotImplementedError

    def _output_width(self) -> int:
        """Columns of the averaged output: the classes, or one for regression."""
        raise NotImplementedError

    def _set_oob_estimates(self, output: NDArray[np.float64], y: NDArray[Any]) -> None:
        """Records `oob_score_` and the out-of-bag predictions, from samples with any."""
        raise NotImplementedError


def tree_seed(tree: OrvexTreeBase) -> int:
    """The seed a forest drew a tree from, which it keeps as the tree's `random_state`."""
    return cast(int, tree.random_state)


def _fit_tree(
    tree_class: type[OrvexTreeBase], settings: dict[str, Any], draw: TreeDraw,
    X: NDArray[np.float32], y: NDArray[Any], sample_weight: NDArray[np.float32] | None,
    node_features: int,
) -> OrvexTreeBase:
    """The tree of one draw: fitted on the rows it drew, weighted by how often it drew them
    (times their weights), every node routing on the best of `node_features` features drawn
    from the draw's seed, which is also the tree's `random_state`. The forest checked X, y and
    the weights, so the tree does not check them again."""
    rows = np.flatnonzero(draw.counts)
    weights = draw.counts[rows].astype(np.float32)
    if sample_weight is not None:
        weights *= sample_weight[rows]
    tree = tree_class(**settings, random_state=draw.seed)
    # Without the interpreter lock, on the private copy of its rows, each tree grows beside
    # the others.
    growth = {"max_features": node_features, "feature_seed": draw.seed, "release_gil": True}
    tree._fit_checked(X[rows], y[rows], weights, growth=growth)
    return tree


def _oob_tree_output(
    forest: OrvexForestBase, tree: OrvexTreeBase, draw: TreeDraw, X: NDArray[np.float32],
) -> tuple[NDArray[np.intp], NDArray[np.float64]]:
    """The rows a tree left out, and its output on them."""
    rows = np.flatnonzero(draw.counts == 0)
    return rows, forest._tree_output(tree, X[rows])
