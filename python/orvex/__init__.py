"""scikit-learn estimators, persistence, binning and pictures on top of the native modules
Discretizers, OrvexTrees and Rebranch."""

from orvex.classifier import OrvexTreeClassifier
from orvex.pruning import prune
from orvex.refine import refine
from orvex.regressor import OrvexTreeRegressor
from orvex.sklearn_conversion import from_sklearn

__all__ = [
    "OrvexTreeClassifier",
    "OrvexTreeRegressor",
    "from_sklearn",
    "prune",
    "refine",
    # Supervised binning: its exports go here.
]
