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
    """The tree as strict JSON (no NaN or Infinity literals)."""
    return json.dumps(_tag_non_finite(tree.to_dict()), allow_nan=False)


def tree_from_json(text: str) -> NativeTree:
    """The tree that tree_to_json wrote, of the same class. ValueError for text that is not a
    tree's JSON object, naming what is missing or wrong."""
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
