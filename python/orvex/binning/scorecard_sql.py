"""A scorecard as one SQL expression, for scoring inside SQLite or PostgreSQL.

The expression routes every value to the bin the binner gives it: special values first (by
value), then missing values (NULL, NaN and the infinities, which the binner counts as
missing), then the regular bins. Numbers are written with ``repr``, so every literal reads
back as the same double; PostgreSQL reads them as float8 (its bare decimal literals are
exact numerics, whose sums would not be the doubles' sums).
"""

from numbers import Integral, Real

import numpy as np

from orvex.binning.categories import kind_of
from orvex.binning.column import ColumnBins

_INFINITY = {"sqlite": "9e999", "postgresql": "'Infinity'::float8"}
_FLOAT32_MAX = np.float32(np.finfo(np.float32).max)


def score_expression(columns: list[ColumnBins], points: list[np.ndarray], dialect: str) -> str:
    """``(CASE ... END) + (CASE ... END) + ...``, one CASE per column, added from the first
    column, so a database that adds doubles left to right (SQLite and PostgreSQL do) gets the
    score bit for bit."""
    if dialect not in _INFINITY:
        raise ValueError(f"dialect must be one of {sorted(_INFINITY)}; got {dialect!r}")
    return "\n + ".join(f"({_column_case(bins, p, dialect)})" for bins, p in zip(columns, points))


def quote_identifier(name: str) -> str:
    return '"' + name.replace('"', '""') + '"'


def _number(value: float, dialect: str) -> str:
    """A double as a literal that reads back as the same double."""
    text = repr(float(value))
    return text if dialect == "sqlite" else f"'{text}'::float8"


def _literal(value: object, dialect: str) -> str:
    if isinstance(value, str):
        return "'" + value.replace("'", "''") + "'"
    if isinstance(value, (bool, np.bool_)):
        raise ValueError(f"a boolean category ({value!r}) has no portable SQL form")
    if isinstance(value, Integral):
        return str(int(value))
    if isinstance(value, Real) and np.isfinite(float(value)):
        return _number(float(value), dialect)
    raise ValueError(f"{value!r} has no SQL literal here: categories must be text or numbers")


def _column_case(bins: ColumnBins, points: np.ndarray, dialect: str) -> str:
    if bins.time_axis is not None:
        raise ValueError(f"column {bins.name!r} holds dates or durations, which the SQL "
                         "expression does not bin; score it in Python")
    column = quote_identifier(bins.name)
    kinds = _category_kinds(bins)
    whens = [
        (f"{column} = {_literal(value, dialect)}", points[bins.n_regular + offset])
        for offset, value in enumerate(bins.special_values)
        if kinds is None or kind_of(value) in kinds
    ]
    if bins.is_categorical:
        for k, categories in enumerate(bins.regular_categories()):
            if categories:
                listed = ", ".join(_literal(c, dialect) for c in categories)
                whens.append((f"{column} IN ({listed})", points[k]))
    else:
        infinity = _INFINITY[dialect]
        whens.append((f"{column} IS NULL OR NOT ({column} > -{infinity} AND {column} < "
                      f"{infinity})", points[bins.missing_bin]))
        assert bins.edges is not None
        for k, edge in enumerate(bins.edges):
            whens.append((_at_most_edge(column, float(edge), dialect), points[k]))
    # A numeric value above every edge is in the last regular bin; a categorical value that
    # matches no category (NULL, or one unseen in training) is missing, as in the binner.
    otherwise = points[bins.missing_bin if bins.is_categorical else bins.n_regular - 1]
    lines = [f"WHEN {condition} THEN {_number(p, dialect)}" for condition, p in whens]
    return "CASE " + " ".join(lines) + f" ELSE {_number(otherwise, dialect)} END"


def _category_kinds(bins: ColumnBins) -> set[str] | None:
    """The one kind of value a categorical column holds in the database (None for a numeric
    column, or one without categories).

    The binner keeps 1 and '1' apart, a database column holds one type: a special value of
    another kind can match no value the column holds, so it is left out (PostgreSQL would
    refuse to compare it).
    """
    if bins.categories is None or len(bins.categories) == 0:
        return None
    kinds = {kind_of(category) for category in bins.categories}
    if len(kinds) > 1:
        raise ValueError(f"column {bins.name!r} has categories of several types "
                         f"{sorted(kinds)}, which one database column cannot hold")
    return kinds


def _at_most_edge(column: str, edge: float, dialect: str) -> str:
    """The condition for a double v that its float32 rounding is at most ``edge``, which is how
    the binner compares values to a cut point.

    With f the largest float32 at most the edge, float32(v) <= f exactly when v is below the
    midpoint between f and the next float32 up, or on it when f's last mantissa bit is 0
    (rounding to nearest, ties to even). The midpoint is exact in double. Finite values beyond
    float32's range are saturated at its largest magnitude, so an edge at float32's largest
    holds every finite value.
    """
    below = np.float32(edge)
    if float(below) > edge:
        below = np.nextafter(below, np.float32(-np.inf))
    if below == _FLOAT32_MAX:
        return "1 = 1"
    above = np.nextafter(below, np.float32(np.inf))
    midpoint = (float(below) + float(above)) / 2
    even = int(np.array(below, dtype=np.float32).view(np.uint32)) % 2 == 0
    return f"{column} {'<=' if even else '<'} {_number(midpoint, dialect)}"
