"""Strict JSON of a fitted forest: its parameters, what fit learnt of X and y, and every tree
as tree_to_json writes it, with the seed it was drawn from."""

from __future__ import annotations

import json
from typing import Any

import numpy as np

from orvex._estimator_base import FittedModel
from orvex._forest_base import OrvexForestBase
from orvex.forest import OrvexForestClassifier, OrvexForestRegressor
from orvex.tree_json import tree_from_json, tree_to_json

_FORESTS: dict[str, type[OrvexForestBase]] = {
    forest.__name__: forest for forest in (OrvexForestClassifier, OrvexForestRegressor)}


def forest_to_json(forest: OrvexForestBase) -> str:
    """The fitted forest as strict JSON (no NaN or Infinity literals).

    The out-of-bag estimates are training diagnostics and are not written.

    Parameters
    ----------
    forest : OrvexForestClassifier or OrvexForestRegressor
        A fitted forest whose parameters JSON holds (an int or None `random_state`).

    Returns
    -------
    str
        The JSON text, which `forest_from_json` reads back.

    Examples
    --------
    >>> from sklearn.datasets import load_iris
    >>> from orvex import OrvexForestClassifier, forest_from_json, forest_to_json
    >>> X, y = load_iris(return_X_y=True)
    >>> forest = OrvexForestClassifier(n_estimators=3, max_depth=2).fit(X, y)
    >>> copy = forest_from_json(forest_to_json(forest))
    >>> bool((copy.predict_proba(X) == forest.predict_proba(X)).all())
    True
    """
    if not (forest.random_state is None or isinstance(forest.random_state, int)):
        raise ValueError("forest_to_json: random_state is a generator, which JSON cannot hold; "
                         "fit with an int or None")
    names = getattr(forest, "feature_names_in_", None)
    classes = getattr(forest, "classes_", None)
    data = {
        "estimator": type(forest).__name__,
        "params": forest.get_params(deep=False),
        "n_features_in": forest.n_features_in_,
        "feature_names_in": None if names is None else names.tolist(),
        "classes": None if classes is None else classes.tolist(),
        "draw_sizes": list(forest._draw_sizes),
        "trees": [_tree_entry(tree) for tree in forest.estimators_],
    }
    return json.dumps(data, allow_nan=False)


def forest_from_json(text: str) -> OrvexForestBase:
    """The fitted forest that `forest_to_json` wrote, of the same class.

    Parameters
    ----------
    text : str
        JSON text written by `forest_to_json`.

    Returns
    -------
    OrvexForestClassifier or OrvexForestRegressor
        The forest, predicting as the one written did.

    Raises
    ------
    ValueError
        For text that is not a forest's JSON object.

    Examples
    --------
    >>> from orvex import forest_from_json
    >>> forest_from_json('{"estimator": "KMeans"}')  # doctest: +ELLIPSIS
    Traceback (most recent call last):
    ...
    ValueError: forest_from_json: 'estimator' is 'KMeans', not one of 'OrvexForestClassifier', ...
    """
    data = json.loads(text)
    if not isinstance(data, dict):
        raise ValueError(f"forest_from_json: expected a JSON object (got {type(data).__name__})")
    name = data.get("estimator")
    if name not in _FORESTS:
        raise ValueError(f"forest_from_json: 'estimator' is {name!r}, not one of "
                         f"{', '.join(map(repr, _FORESTS))}")
    forest = _FORESTS[name](**data["params"])
    if data["classes"] is not None:
        forest.classes_ = np.asarray(data["classes"])
    forest.n_features_in_ = data["n_features_in"]
    forest.estimators_ = [_tree_from_entry(forest, entry) for entry in data["trees"]]
    if data["feature_names_in"] is not None:
        forest.feature_names_in_ = np.asarray(data["feature_names_in"], dtype=object)
    forest._draw_sizes = tuple(data["draw_sizes"])
    return forest


def _tree_entry(tree: Any) -> dict[str, Any]:
    classes = getattr(tree, "classes_", None)
    return {
        "random_state": tree.random_state,
        "feature_importances": tree.feature_importances_.tolist(),
        "classes": None if classes is None else classes.tolist(),
        "tree": json.loads(tree_to_json(tree.tree_)),
    }


def _tree_from_entry(forest: OrvexForestBase, entry: dict[str, Any]) -> Any:
    tree = forest._tree_class(**forest._tree_settings(), random_state=entry["random_state"])
    classes = entry["classes"]
    tree.publish(FittedModel(
        tree=tree_from_json(json.dumps(entry["tree"])),
        n_features_in=forest.n_features_in_,
        feature_names_in=None,
        feature_importances=np.asarray(entry["feature_importances"], dtype=np.float64),
        classes=None if classes is None else np.asarray(classes, dtype=np.intp),
    ))
    return tree
