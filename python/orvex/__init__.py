"""scikit-learn estimators, persistence, binning and pictures on top of the native modules
Discretizers, OrvexTrees and Rebranch."""

from orvex.binning import SupervisedBinner

__all__ = ["SupervisedBinner"]
