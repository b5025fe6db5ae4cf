"""scikit-learn estimators, persistence, binning and pictures on top of the native modules
Discretizers, OrvexTrees and Rebranch."""

from importlib.metadata import version as _installed_version

from orvex.binning import SupervisedBinner
from orvex.classifier import OrvexTreeClassifier
from orvex.forest import OrvexForestClassifier, OrvexForestRegressor
from orvex.forest_json import forest_from_json, forest_to_json
from orvex.graphviz import export_graphviz
from orvex.plotting import plot_tree
from orvex.pruning import prune
from orvex.refine import refine
from orvex.regressor import OrvexTreeRegressor
from orvex.sklearn_conversion import from_sklearn
from orvex.tree_json import tree_from_json, tree_to_json

# The one version is the project's (pyproject.toml); an installation records it in its metadata.
__version__ = _installed_version("orvex")

__all__ = [
    "OrvexForestClassifier",
    "OrvexForestRegressor",
    "OrvexTreeClassifier",
    "OrvexTreeRegressor",
    "SupervisedBinner",
    "export_graphviz",
    "forest_from_json",
    "forest_to_json",
    "from_sklearn",
    "plot_tree",
    "prune",
    "refine",
    "tree_from_json",
    "tree_to_json",
]
