"""A scorecard as one SQL expression, for scoring inside SQLite or PostgreSQL.

The expression routes every value to the bin the binner gives it: special values first (by
value), then missing values (NULL, NaN and the infinities, which the binner counts as
missing), then the regular bins. Datetime and timedelta columns compare times (see
scorecard_sql_time); categories compare as text or as numbers, whichever the column holds.
Numbers are written with ``repr``, so every literal reads back as the same double;
PostgreSQL reads them as float8 (its bare decimal literals are exact numerics, whose sums
would not be the doubles' sums).
"""

from numbers import Integral

import numpy as np

from orvex.binning.categories import kind_of
from orvex.binning.column import ColumnBins
from orvex.binning.scorecard_sql_time import TimeColumnSql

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
        # Both read TRUE and FALSE: PostgreSQL as booleans, SQLite as the 1 and 0 it stores.
        return "TRUE" if value else "FALSE"
    if isinstance(value, Integral):
        return str(int(value))
    return _number(float(value), dialect)  # type: ignore[arg-type]


def _column_case(bins: ColumnBins, points: np.ndarray, dialect: str) -> str:
    column = quote_identifier(bins.name)
    if bins.is_categorical:
        whens = _categorical_whens(bins, points, column, dialect)
        # A value that matches no category (NULL, or one unseen in training) is missing, as
        # in the binner.
        otherwise = points[bins.missing_bin]
    else:
        whens = _numeric_whens(bins, points, column, dialect)
        # A value above every edge is in the last regular bin.
        otherwise = points[bins.n_regular - 1]
    lines = [f"WHEN {condition} THEN {_number(p, dialect)}" for condition, p in whens]
    return "CASE " + " ".join(lines) + f" ELSE {_number(otherwise, dialect)} END"


def _categorical_whens(bins: ColumnBins, points: np.ndarray, column: str, dialect: str
                       ) -> list[tuple[str, float]]:
    kept = _database_values(bins)
    whens = [(f"{column} = {_literal(value, dialect)}", points[bins.n_regular + offset])
             for offset, value in enumerate(bins.special_values) if offset in kept]
    for k, categories in enumerate(bins.regular_categories()):
        if categories:
            listed = ", ".join(_literal(c, dialect) for c in categories)
            whens.append((f"{column} IN ({listed})", points[k]))
    return whens


def _numeric_whens(bins: ColumnBins, points: np.ndarray, column: str, dialect: str
                   ) -> list[tuple[str, float]]:
    """Special values, then missing values, then the edges; a time column compares times."""
    assert bins.edges is not None
    specials = list(enumerate(np.asarray(bins.special_values, dtype=np.float64)))
    if bins.time_axis is None:
        infinity = _INFINITY[dialect]
        whens = [(f"{column} = {_number(float(v), dialect)}", points[bins.n_regular + offset])
                 for offset, v in specials]
        whens.append((f"{column} IS NULL OR NOT ({column} > -{infinity} AND {column} < "
                      f"{infinity})", points[bins.missing_bin]))
        return whens + [(_at_most_edge(column, float(edge), dialect), points[k])
                        for k, edge in enumerate(bins.edges)]
    time = TimeColumnSql(bins.time_axis, column, dialect)
    equal = [(time.equal(float(v)), points[bins.n_regular + offset]) for offset, v in specials]
    whens = [(condition, p) for condition, p in equal if condition is not None]
    whens.append((time.missing(), points[bins.missing_bin]))
    return whens + [(time.at_most(float(edge)), points[k]) for k, edge in enumerate(bins.edges)]


def _database_type(value: object, name: str) -> str:
    """What a database column holds a category as: text, a boolean, or a number (an int and a
    float of the same value are one number there)."""
    kind = kind_of(value)
    if kind in ("str", "bool"):
        return {"str": "text", "bool": "boolean"}[kind]
    if kind in ("int", "float") and np.isfinite(float(value)):  # type: ignore[arg-type]
        return "number"
    raise ValueError(f"column {name!r} has the category {value!r}, which has no SQL literal "
                     "here: categories must be text, booleans or finite numbers")


def _database_values(bins: ColumnBins) -> set[int]:
    """The offsets of the special values the database compares with the column.

    One database column holds one type, so categories of several (text, booleans, numbers)
    are refused: SQLite would hold True as 1, PostgreSQL compares neither with the other. So
    are two categories or special values the binner keeps apart but the database holds as one
    value (1 and 1.0): rows of either would score as the other. A
    special value of another type than the categories matches no value the column holds, so
    it is left out (PostgreSQL would refuse to compare it).
    """
    assert bins.categories is not None
    types = {_database_type(category, bins.name) for category in bins.categories}
    if len(types) > 1:
        raise ValueError(f"column {bins.name!r} has categories of several types "
                         f"({', '.join(sorted(types))}), which one database column cannot hold")
    kept = {offset for offset, value in enumerate(bins.special_values)
            if not types or _database_type(value, bins.name) in types}
    values = [*bins.categories, *(bins.special_values[offset] for offset in sorted(kept))]
    seen: dict[object, object] = {}
    for value in values:
        if value in seen and kind_of(seen[value]) != kind_of(value):
            raise ValueError(f"column {bins.name!r} has the categories {seen[value]!r} and "
                             f"{value!r}, which the binner keeps apart and a database holds "
                             "as one value")
        seen.setdefault(value, value)
    return kept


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
