"""OrvexTreeRegressor: a multi-way regression tree refined by Rebranch, as a scikit-learn
regressor."""

from __future__ import annotations

from numbers import Integral
from typing import Any, ClassVar

import numpy as np
from numpy.typing import ArrayLike, NDArray
from OrvexTrees import RegressionOrvexTree
from sklearn.base import RegressorMixin

from orvex._criteria import REGRESSION, criteria_of
from orvex._docstrings import SAMPLES_PARAMETER, fill_doc
from orvex._estimator_base import (
    DEFAULT_SWEEPS,
    LARGEST_COUNT,
    OrvexTreeBase,
    keep_parameters,
)
from orvex._validation import Interval, RealNotInt, StrOptions

# The default leaf: this many samples, but no more than this percentage of the training samples.
_DEFAULT_LEAF_SAMPLES = 20
_DEFAULT_LEAF_PERCENT = 3


class OrvexTreeRegressor(RegressorMixin, OrvexTreeBase):
    """Multi-way regression tree grown greedily, then refined by Rebranch sweeps.

    Every inner node bins one feature with a small squared- or absolute-error tree and sends
    each bin, and the bin of missing values, to a child.

    Parameters
    ----------
    criterion : {"squared_error", "absolute_error"} or None, default None
        Loss of the tree's splits and of every node's routing; None is "squared_error". A leaf
        predicts its weighted mean under squared error, its weighted median under absolute
        error.
    max_depth : int or None, default None
        As in `OrvexTreeClassifier`.
    min_samples_split : int or float, default 2
        As in `OrvexTreeClassifier`.
    min_samples_leaf : int, float or None, default None
        Fewest samples per leaf, a count or, as a float in (0, 1), a fraction of the training
        samples rounded up; None takes 20, or 3% of the training samples (rounded up)
        where that is fewer, i.e. below 634 samples. Regression trees need larger leaves than
        classification trees to generalise, and a leaf of 20 keeps three-way nodes from chasing
        noise; but on a small sample 20 is a large share of it, and a tree can then neither make
        the splits its depth allows nor isolate the few large values of a heavy-tailed target
        (on the cpus set, 156 training samples, CART of leaves of one reaches R² 0.68 at depth
        3, a leaf of 20 0.55). Capping the leaf at a share of the sample keeps 20 on larger
        samples and scales it down on smaller ones.
    max_branches : int or None, default 3
        Three-way nodes reach a higher R² than binary ones with the same leaves at every depth
        measured. With these defaults, on the 7 real regression sets of bench/tree_quality.py
        (5 splits each), the tree reaches a mean test R² of 0.476 / 0.491 / 0.489 / 0.486 at
        depths 2 / 3 / 4 / 6 against CART's 0.442 / 0.484 / 0.480 / 0.447, winning on 6 / 4 /
        5 / 6 of the 7 sets; leaves of 20 everywhere reach 0.470 / 0.484 / 0.488 / 0.488. On
        10 further regression sets that were not used to choose them (bench/README.md,
        "Regression defaults") the figures are 0.506 / 0.526 / 0.536 / 0.539 against CART's
        0.464 / 0.515 / 0.527 / 0.531, where leaves of 20 lost to CART from depth 3 on. A leaf
        share of 5% does about as well on both collections; 1% or 2% win at depths 2 and 3 and
        lose deeper, where more leaves share the samples.
    min_routing_gain : float, default 1e-7
        As in `OrvexTreeClassifier`.
    max_routing_depth : int or None, default None
        As in `OrvexTreeClassifier`.
    min_impurity_decrease : float, default 0.0
        As in `OrvexTreeClassifier`.
    n_sweeps : int, default 3
        As in `OrvexTreeClassifier`.
    penalty : float, default 0.0
        As in `OrvexTreeClassifier`, in units of the total training weight times the loss.
    verbose : bool, default False
        As in `OrvexTreeClassifier`.
    max_leaf_nodes : int or None, default None
        As in `OrvexTreeClassifier`.
    random_state : int, RandomState instance or None, default None
        As in `OrvexTreeClassifier`.
    n_restarts : int or "auto", default "auto"
        As in `OrvexTreeClassifier`, but "auto" makes none: on the real data sets of
        bench/tree_quality.py five restarts lower the training loss and leave the mean test R²
        0.001 lower at depths 3 to 6.
    n_jobs : int or None, default None
        As in `OrvexTreeClassifier`.

    Attributes
    ----------
    n_features_in_ : int
        The number of features fit saw.
    feature_names_in_ : ndarray of str
        The column names of X, only when X had string column names.
    tree_ : OrvexTrees.RegressionOrvexTree
        The fitted native tree.
    feature_importances_ : ndarray of shape (`n_features_in_`,)
        As for `OrvexTreeClassifier`, under squared error or, for absolute error, the weighted
        absolute deviation from the weighted median.

    Examples
    --------
    >>> from orvex import OrvexTreeRegressor
    >>> X = [[0.0], [1.0], [2.0], [10.0], [11.0], [12.0]]
    >>> model = OrvexTreeRegressor(max_depth=1, max_branches=2)
    >>> model.fit(X, [1.0, 1.5, 2.0, 5.0, 5.5, 6.0]).predict([[0.5], [11.5]]).tolist()
    [1.5, 5.5]
    >>> model.get_n_leaves()
    2
    >>> model.set_params(max_branches=3).fit(X, [1.0, 1.5, 2.0, 5.0, 5.5, 6.0]).get_n_leaves()
    3
    """

    _parameter_constraints: ClassVar[dict[str, list[Any]]] = {
        **OrvexTreeBase._parameter_constraints,
        "criterion": [StrOptions(set(criteria_of(REGRESSION))), None],
        "min_samples_leaf": [Interval(Integral, 1, LARGEST_COUNT, closed="both"),
                             Interval(RealNotInt, 0, 1, closed="neither"), None],
    }
    _default_criterion = criteria_of(REGRESSION)[0]

    def __init__(
        self,
        criterion: str | None = None,
        max_depth: int | None = None,
        min_samples_split: int | float = 2,
        min_samples_leaf: int | float | None = None,
        max_branches: int | None = 3,
        min_routing_gain: float = 1e-7,
        max_routing_depth: int | None = None,
        min_impurity_decrease: float = 0.0,
        n_sweeps: int = DEFAULT_SWEEPS,
        penalty: float = 0.0,
        verbose: bool = False,
        max_leaf_nodes: int | None = None,
        random_state: int | np.random.RandomState | None = None,
        n_restarts: int | str = "auto",
        n_jobs: int | None = None,
    ) -> None:
        keep_parameters(self, locals())

    @fill_doc(samples_parameter=SAMPLES_PARAMETER)
    def predict(self, X: ArrayLike) -> NDArray[np.float64]:
        """Predict the value of each sample: its leaf's weighted mean, or median.

        Parameters
        ----------
        {samples_parameter}

        Returns
        -------
        ndarray of shape (n_samples,)
            The weighted mean (squared error) or median (absolute error) of each sample's leaf.

        Examples
        --------
        >>> from orvex import OrvexTreeRegressor
        >>> X = [[0.0], [1.0], [2.0], [10.0], [11.0], [12.0]]
        >>> model = OrvexTreeRegressor("absolute_error", max_depth=1)
        >>> model.fit(X, [1.0, 1.0, 7.0, 5.0, 5.0, 5.0]).predict([[0.5], [11.5]]).tolist()
        [1.0, 5.0]
        """
        fitted, features = self._fitted_and_features(X)
        values: NDArray[np.float64] = fitted.tree.predict(features)
        return values

    def _default_leaf_size(self, n_samples: int | None) -> int:
        if n_samples is None:
            return _DEFAULT_LEAF_SAMPLES
        share = -(-_DEFAULT_LEAF_PERCENT * n_samples // 100)  # rounded up, in integers
        return max(1, min(_DEFAULT_LEAF_SAMPLES, share))

    def _new_native_tree(self, n_samples: int, classes: NDArray[Any] | None) -> RegressionOrvexTree:
        return RegressionOrvexTree(**self.native_settings(n_samples))

    def _encode_targets(self, targets: NDArray[Any]) -> tuple[NDArray[np.float32], None]:
        return np.asarray(targets, dtype=np.float32), None
