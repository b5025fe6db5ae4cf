"""OrvexTreeRegressor: a multi-way regression tree refined by Rebranch, as a scikit-learn
regressor."""

from __future__ import annotations

from typing import Any, ClassVar

import numpy as np
from numpy.typing import ArrayLike, NDArray
from OrvexTrees import RegressionOrvexTree
from sklearn.base import RegressorMixin
from sklearn.utils._param_validation import StrOptions

from orvex._estimator_base import DEFAULT_SWEEPS, OrvexTreeBase


class OrvexTreeRegressor(RegressorMixin, OrvexTreeBase):
    """Multi-way regression tree grown greedily, then refined by Rebranch sweeps.

    Every inner node bins one feature with a small squared- or absolute-error tree and sends
    each bin, and the bin of missing values, to a child.

    Parameters
    ----------
    criterion : {"squared_error", "absolute_error"} or None, default None (= "squared_error")
    min_samples_leaf : int, default 20
    max_branches : int or None, default 3
        Regression trees need larger leaves than classification trees to generalise, and a
        leaf of 20 samples keeps three-way nodes from chasing noise: on the real data sets of
        bench/tree_quality.py these defaults reach a higher mean test R² than CART of equal
        depth at depths 2 to 6, on 5 of 7 sets at each depth, with fewer leaves from depth 4
        on; binary nodes with leaves of one sample are only level with CART.
    n_restarts : int or "auto", default "auto"
        As in `OrvexTreeClassifier`, but "auto" makes none: on the real data sets of
        bench/tree_quality.py five restarts lower the training loss and leave the mean test R²
        0.001 lower at depths 3 to 6.
    The other parameters are those of `OrvexTreeClassifier` but `class_weight` and `search`;
    `penalty` is in units of the total training weight times the loss, as there.

    Attributes
    ----------
    n_features_in_ : int
    feature_names_in_ : ndarray of str, only when X had string column names
    tree_ : OrvexTrees.RegressionOrvexTree
    feature_importances_ : ndarray of shape (n_features_in_,)
        As for `OrvexTreeClassifier`, under squared error or, for absolute error, the weighted
        absolute deviation from the weighted median.
    """

    _parameter_constraints: ClassVar[dict[str, list[Any]]] = {
        **OrvexTreeBase._parameter_constraints,
        "criterion": [StrOptions({"squared_error", "absolute_error"}), None],
    }
    _default_criterion = "squared_error"
    tree_: RegressionOrvexTree

    def __init__(
        self,
        criterion: str | None = None,
        max_depth: int | None = None,
        min_samples_split: int = 2,
        min_samples_leaf: int = 20,
        max_branches: int | None = 3,
        min_gain_split: float = 1e-7,
        max_bin_depth: int | None = None,
        min_impurity_decrease: float = 0.0,
        n_sweeps: int = DEFAULT_SWEEPS,
        penalty: float = 0.0,
        verbose: bool = False,
        max_leaf_nodes: int | None = None,
        random_state: int | np.random.RandomState | None = None,
        n_restarts: int | str = "auto",
    ) -> None:
        super().__init__(
            criterion=criterion,
            max_depth=max_depth,
            min_samples_split=min_samples_split,
            min_samples_leaf=min_samples_leaf,
            max_branches=max_branches,
            min_gain_split=min_gain_split,
            max_bin_depth=max_bin_depth,
            min_impurity_decrease=min_impurity_decrease,
            n_sweeps=n_sweeps,
            penalty=penalty,
            verbose=verbose,
            max_leaf_nodes=max_leaf_nodes,
            random_state=random_state,
            n_restarts=n_restarts,
        )

    def predict(self, X: ArrayLike) -> NDArray[np.float64]:
        """Value of each sample: its leaf's weighted mean (or median for absolute error)."""
        features = self._checked_features(X)
        values: NDArray[np.float64] = self.tree_.predict(features)
        return values

    def _new_native_tree(self) -> RegressionOrvexTree:
        return RegressionOrvexTree(**self.native_settings())

    def _encode_targets(self, targets: NDArray[Any]) -> NDArray[np.float32]:
        return np.asarray(targets, dtype=np.float32)
