"""The special values of every column, checked: values that get bins of their own and take no
part in training."""

import datetime
from collections.abc import Callable
from numbers import Real
from typing import Any, NamedTuple

import numpy as np
import pandas as pd

from orvex.binning.categories import kind_of


def _is_number(value: object) -> bool:
    return isinstance(value, Real) and not isinstance(value, (bool, np.bool_))


def _is_datetime(value: object) -> bool:
    return isinstance(value, (datetime.datetime, np.datetime64))


def _is_timedelta(value: object) -> bool:
    return isinstance(value, (datetime.timedelta, np.timedelta64))


# Per column kind: which values apply, and the key under which two of them are the same bin.
_APPLIES: dict[str, tuple[Callable[[object], bool], Callable[[Any], object]]] = {
    "numeric": (_is_number, float),
    "datetime": (_is_datetime, pd.Timestamp),
    "timedelta": (_is_timedelta, pd.Timedelta),
    "categorical": (lambda value: True, lambda value: (kind_of(value), value)),
}


class ColumnSpecials(NamedTuple):
    """A column's special values; ``shared`` when they come from the list every column takes,
    which gives a bin only to the values that occur in the column's training data."""

    values: tuple[object, ...]
    shared: bool


def special_values_by_column(
    special_values: object,
    overrides: dict[str, object],
    names: list[str],
    kinds: list[str],
) -> list[ColumnSpecials]:
    """The special values of every column, in the order given.

    A dict gives each column its own list, whose values must suit the column; a shared list
    applies to each column the values that suit it (real numbers to numeric columns, datetimes
    and timedeltas to such columns, everything to categorical ones). ``overrides`` (column name
    to list, from the per-column parameters) replaces either for the columns it names.
    """
    if isinstance(special_values, dict):
        columns = [ColumnSpecials(values, False)
                   for values in _per_column(special_values, names, kinds)]
    else:
        shared = _checked("special_values", special_values or ())
        columns = [ColumnSpecials(tuple(v for v in shared if _APPLIES[kind][0](v)), True)
                   for kind in kinds]
    if overrides:
        named = _per_column(overrides, names, kinds)
        columns = [ColumnSpecials(own, False) if name in overrides else column
                   for name, own, column in zip(names, named, columns)]
    for name, kind, column in zip(names, kinds, columns):
        _check_distinct(name, column.values, _APPLIES[kind][1])
    return columns


def _per_column(
    special_values: dict[str, object], names: list[str], kinds: list[str]
) -> list[tuple[object, ...]]:
    unknown = sorted(set(special_values) - set(names))
    if unknown:
        raise ValueError(f"special_values names unknown columns {unknown}")
    columns = []
    for name, kind in zip(names, kinds):
        values = _checked(f"special_values[{name!r}]", special_values.get(name, ()))
        unsuitable = [v for v in values if not _APPLIES[kind][0](v)]
        if unsuitable:
            raise ValueError(f"special_values[{name!r}] holds {unsuitable[0]!r}, which a {kind} "
                             "column cannot hold")
        columns.append(values)
    return columns


def _checked(where: str, values: object) -> tuple[object, ...]:
    """The values as a tuple of hashable scalars that are not missing."""
    if not isinstance(values, (list, tuple)):
        raise ValueError(f"{where} must be a list or tuple; got {values!r}")
    for value in values:
        try:
            hash(value)
            missing = bool(pd.isna(value))
        except (TypeError, ValueError):
            raise ValueError(f"{where} holds {value!r}, not a single hashable value") from None
        if missing:
            raise ValueError(f"{where} holds the missing value {value!r}; missing values have "
                             "their own bin")
    return tuple(values)


def _check_distinct(name: str, values: tuple[object, ...], key: Callable[[object], object]) -> None:
    seen: set[object] = set()
    for value in values:
        if key(value) in seen:
            raise ValueError(f"the special values of column {name!r} repeat {value!r}")
        seen.add(key(value))
