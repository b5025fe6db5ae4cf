"""Categories that keep their type: True, 1 and 1.0 are equal and hash alike in Python, so a
plain lookup would merge them into one category; here the key of a category is its kind and its
value."""

import numpy as np
import pandas as pd

# Kinds of numbers and text, so that NumPy's scalars match the Python values they stand for.
_KINDS = {
    bool: "bool", np.bool_: "bool", int: "int", float: "float", str: "str", np.str_: "str",
    bytes: "bytes", np.bytes_: "bytes",
}
# What pandas infers for a column of one kind only, where a plain lookup cannot merge kinds.
_ONE_KIND = {"string", "bytes", "integer", "floating", "boolean", "empty"}


def kind_of(value: object) -> str:
    kind = type(value)
    if kind in _KINDS:
        return _KINDS[kind]
    if isinstance(value, np.integer):
        return "int"
    if isinstance(value, np.floating):
        return "float"
    return f"{kind.__module__}.{kind.__qualname__}"


def _kinds(values: np.ndarray) -> np.ndarray:
    return np.asarray(np.frompyfunc(kind_of, 1, 1)(values), dtype=object)


def _one_kind(*arrays: np.ndarray) -> bool:
    inferred = {pd.api.types.infer_dtype(a, skipna=True) for a in arrays}
    return len(inferred - {"empty"}) <= 1 and inferred <= _ONE_KIND


def category_codes(values: np.ndarray) -> tuple[np.ndarray, np.ndarray]:
    """The code of every non-missing value, numbered by first appearance (as ``pd.factorize``),
    and the category of every code. Missing values get -1."""
    if _one_kind(values):
        codes, uniques = pd.factorize(values)
        return codes, np.asarray(uniques, dtype=object)
    kinds = _kinds(values)
    local = np.full(len(values), -1, dtype=np.int64)
    for kind in pd.unique(kinds):
        rows = kinds == kind
        local[rows] = pd.factorize(values[rows])[0]
    present = local >= 0
    # One integer per (kind, value) pair, renumbered in order of first appearance.
    pairs = pd.factorize(kinds)[0] * len(values) + local
    codes = np.full(len(values), -1, dtype=np.int64)
    codes[present] = pd.factorize(pairs[present])[0]
    first_rows = np.flatnonzero(present)[np.unique(codes[present], return_index=True)[1]]
    return codes, np.asarray(values[first_rows], dtype=object)


def category_index(categories: np.ndarray, values: np.ndarray) -> np.ndarray:
    """Position of every value among the categories of the same kind, -1 for unseen ones."""
    if _one_kind(categories, values):
        return np.asarray(pd.Index(categories).get_indexer(values), dtype=np.int64)
    index = np.full(len(values), -1, dtype=np.int64)
    category_kinds, value_kinds = _kinds(categories), _kinds(values)
    for kind in pd.unique(category_kinds):
        positions = np.flatnonzero(category_kinds == kind)
        rows = value_kinds == kind
        found = pd.Index(categories[positions]).get_indexer(values[rows])
        index[rows] = np.where(found >= 0, positions[np.maximum(found, 0)], -1)
    return index


def equal_to(values: np.ndarray, special: object) -> np.ndarray:
    """Mask of the values equal to special and of its kind."""
    equal = np.asarray(values == special, dtype=bool)
    if values.dtype == object:
        hits = np.flatnonzero(equal)
        equal[hits] = _kinds(values[hits]) == kind_of(special)
    return equal
