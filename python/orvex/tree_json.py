"""Strict JSON of a native tree: its to_dict form, with the non-finite floats (the last
threshold of every univariate routing is inf) written as tagged objects that any JSON reader
accepts."""

from __future__ import annotations

import json
import math
from typing import Any

from OrvexTrees import ClassificationOrvexTree, RegressionOrvexTree

from orvex._criteria import ABSOLUTE_ERROR, ENTROPY, GINI, SQUARED_ERROR
from orvex._refinement import NativeTree

_FLOAT_TAG = "$float"
_NON_FINITE = ("inf", "-inf", "nan")
_TREE_CLASSES: dict[str, type[NativeTree]] = {
    GINI: ClassificationOrvexTree,
    ENTROPY: ClassificationOrvexTree,
    SQUARED_ERROR: RegressionOrvexTree,
    ABSOLUTE_ERROR: RegressionOrvexTree,
}


def tree_to_json(tree: NativeTree) -> str:
    """Write a native tree as strict JSON.

    The text holds the tree's structure, thresholds and fitted values, and no NaN or Infinity
    literals: the infinite upper bound of a last bin is written as ``{"$float": "inf"}``, so any
    JSON parser reads it. `tree_from_json` gives back a tree that predicts bit for bit as this
    one.

    Parameters
    ----------
    tree : ClassificationOrvexTree or RegressionOrvexTree
        The native tree, such as an estimator's ``tree_``.

    Returns
    -------
    str
        The JSON text of one object; its ``format_version`` is 1.

    See Also
    --------
    tree_from_json : Reads the text back.

    Examples
    --------
    >>> import numpy as np
    >>> from orvex import OrvexTreeClassifier, tree_to_json
    >>> X = np.array([[0.0], [1.0], [2.0], [3.0]])
    >>> tree = OrvexTreeClassifier(max_depth=1).fit(X, [0, 0, 1, 1]).tree_
    >>> text = tree_to_json(tree)
    >>> text.startswith('{"format_version": 1')
    True
    """
    return json.dumps(_tag_non_finite(tree.to_dict()), allow_nan=False)


def tree_from_json(text: str) -> NativeTree:
    """Read a native tree from the JSON text that `tree_to_json` wrote.

    Parameters
    ----------
    text : str
        The JSON text of one tree.

    Returns
    -------
    ClassificationOrvexTree or RegressionOrvexTree
        The tree, of the class that was written, predicting as the written one did.

    Raises
    ------
    ValueError
        For text that is not a tree's JSON object, naming what is missing or wrong.

    See Also
    --------
    tree_to_json : Writes the text.

    Examples
    --------
    >>> import numpy as np
    >>> from orvex import OrvexTreeClassifier, tree_from_json, tree_to_json
    >>> X = np.array([[0.0], [1.0], [2.0], [3.0]], dtype=np.float32)
    >>> tree = OrvexTreeClassifier(max_depth=1).fit(X, [0, 0, 1, 1]).tree_
    >>> copy = tree_from_json(tree_to_json(tree))
    >>> type(copy).__name__
    'ClassificationOrvexTree'
    >>> copy.predict(X)
    array([0, 0, 1, 1])
    """
    try:
        data = json.loads(text, object_hook=_untag_non_finite)
    except RecursionError:
        raise ValueError("tree_from_json: the JSON nests deeper than any tree's") from None
    if not isinstance(data, dict):
        raise ValueError(f"tree_from_json: expected a JSON object (got {type(data).__name__})")
    if "criterion" not in data:
        raise ValueError("tree_from_json: the tree has no 'criterion' entry")
    criterion = data["criterion"]
    if not isinstance(criterion, str) or criterion not in _TREE_CLASSES:
        raise ValueError(f"tree_from_json: 'criterion' is {criterion!r}, not one of "
                         f"{', '.join(map(repr, _TREE_CLASSES))}")
    tree: NativeTree = _TREE_CLASSES[criterion].from_dict(data)
    return tree


def _tag_non_finite(value: Any) -> Any:
    if isinstance(value, float) and not math.isfinite(value):
        return {_FLOAT_TAG: repr(value)}
    if isinstance(value, dict):
        return {key: _tag_non_finite(item) for key, item in value.items()}
    if isinstance(value, list):
        return [_tag_non_finite(item) for item in value]
    return value


def _untag_non_finite(obj: dict[str, Any]) -> Any:
    if obj.keys() != {_FLOAT_TAG}:
        return obj
    if obj[_FLOAT_TAG] not in _NON_FINITE:
        raise ValueError(f"tree_from_json: {json.dumps(obj)} is not a tagged non-finite float "
                         f"(the tag holds one of {', '.join(_NON_FINITE)})")
    return float(obj[_FLOAT_TAG])
