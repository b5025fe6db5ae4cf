"""scikit-learn estimators, persistence, binning and pictures on top of the native modules
Discretizers, OrvexTrees and Rebranch."""

from orvex.classifier import OrvexTreeClassifier
from orvex.graphviz import export_graphviz
from orvex.plotting import plot_tree
from orvex.pruning import prune
from orvex.refine import refine
from orvex.regressor import OrvexTreeRegressor
from orvex.sklearn_conversion import from_sklearn

__all__ = [
    "OrvexTreeClassifier",
    "OrvexTreeRegressor",
    "export_graphviz",
    "from_sklearn",
    "plot_tree",
    "prune",
    "refine",
    # Supervised binning: its exports go here.
]
