"""OrvexTreeRegressor: a multi-way regression tree refined by Rebranch, as a scikit-learn
regressor."""

from __future__ import annotations

from typing import Any, ClassVar

import numpy as np
from numpy.typing import ArrayLike, NDArray
from OrvexTrees import RegressionOrvexTree
from sklearn.base import RegressorMixin
from sklearn.utils._param_validation import StrOptions

from orvex._estimator_base import OrvexTreeBase


class OrvexTreeRegressor(RegressorMixin, OrvexTreeBase):
    """Multi-way regression tree grown greedily, then refined by Rebranch sweeps.

    Every inner node bins one feature with a small squared- or absolute-error tree and sends
    each bin, and the bin of missing values, to a child.

    Parameters
    ----------
    criterion : {"squared_error", "absolute_error"} or None, default None (= "squared_error")
    The other parameters are those of `OrvexTreeClassifier` but `class_weight`; `penalty` is in
    units of the total training weight times the loss, as there.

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

    def predict(self, X: ArrayLike) -> NDArray[np.float64]:
        """Value of each sample: its leaf's weighted mean (or median for absolute error)."""
        features = self._checked_features(X)
        values: NDArray[np.float64] = self.tree_.predict(features)
        return values

    def _new_native_tree(self) -> RegressionOrvexTree:
        return RegressionOrvexTree(**self.native_settings())

    def _encode_targets(self, targets: NDArray[Any]) -> NDArray[np.float32]:
        return np.asarray(targets, dtype=np.float32)
