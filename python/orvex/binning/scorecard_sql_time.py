"""Datetime and timedelta columns in a scorecard's SQL.

The binner bins such a column as numbers on its time axis, rounded to float32: a value's bin
turns at some instant between two of the values a database holds. Each cut point becomes the
latest nanosecond still at most the edge, found by bisection over the axis's own arithmetic,
then the microsecond the database compares with (both SQLite and PostgreSQL hold times to the
microsecond, as Python's datetime does).

What the databases hold:

* PostgreSQL: ``timestamp`` for naive datetimes, ``timestamptz`` for tz-aware ones (compared
  as instants), ``interval`` for timedeltas.
* SQLite: ISO 8601 text, as ``DataFrame.to_sql`` writes datetimes (with a space or a ``T``,
  an optional fraction and, for tz-aware ones, an offset or ``Z``); and integer microseconds
  for timedeltas, as ``DataFrame.to_sql`` writes a ``timedelta64[us]`` column, whose NaT it
  writes as the smallest 64-bit integer.
"""

from dataclasses import dataclass

import numpy as np

from orvex.binning.precision import single_precision
from orvex.binning.timeline import TimeAxis

_INT64 = np.iinfo(np.int64)
# Beyond 2**62 ns (146 years) either side of the origin, the axis's int64 difference would
# overflow.
_REACH = 2**62


@dataclass(frozen=True)
class TimeColumnSql:
    """The SQL pieces of one time column: the value compared, the missing test, and the
    conditions for a special value and for a cut point."""

    axis: TimeAxis
    column: str
    dialect: str

    def value(self) -> str:
        """The column as an expression that orders as the times do. SQLite's text is rewritten
        to UTC with a six-digit fraction: offsets differ between rows (summer time), and the
        fraction is kept apart because SQLite's date functions round it to milliseconds."""
        if self.dialect != "sqlite" or self.axis.kind == "timedelta":
            return self.column
        tail = f"substr({self.column}, 20)"
        zone = f"ltrim({tail}, '.0123456789')"
        digits = f"substr({tail}, 2, max(length({tail}) - length({zone}) - 1, 0))"
        whole = f"strftime('%Y-%m-%d %H:%M:%S', substr({self.column}, 1, 19) || {zone})"
        return f"{whole} || '.' || substr({digits} || '000000', 1, 6)"

    def missing(self) -> str:
        """NULL, text that is no date, and the integer pandas writes for NaT."""
        if self.dialect == "sqlite" and self.axis.kind == "timedelta":
            return f"{self.column} IS NULL OR {self.column} = {_INT64.min}"
        return f"({self.value()}) IS NULL"

    def equal(self, number: float) -> str | None:
        """The condition for a special value, None where the database holds no such time
        (finer than a microsecond)."""
        nanoseconds = self.axis.origin + int(np.round(number * self.axis.unit))
        if nanoseconds % 1000:
            return None
        return f"{self.value()} = {self._literal(nanoseconds // 1000)}"

    def at_most(self, edge: float) -> str:
        """The condition for a time's number on the axis to be at most the cut point after
        rounding to float32, as the binner compares it."""
        low = max(_INT64.min + 1, self.axis.origin - _REACH)
        high = min(_INT64.max, self.axis.origin + _REACH)
        if self._at_most(high, edge):
            return "1 = 1"
        if not self._at_most(low, edge):
            return "1 = 0"
        while high - low > 1:
            middle = (low + high) // 2
            low, high = (middle, high) if self._at_most(middle, edge) else (low, middle)
        # A time held to the microsecond is at most `low` nanoseconds exactly when its
        # microsecond is at most low's, rounded down.
        return f"{self.value()} <= {self._literal(low // 1000)}"

    def _at_most(self, nanoseconds: int, edge: float) -> bool:
        # The arithmetic of TimeAxis.numbers, then the float32 rounding of the bins.
        number = (np.array([nanoseconds], dtype=np.int64) - self.axis.origin) / self.axis.unit
        return float(single_precision(number)[0]) <= edge

    def _literal(self, microseconds: int) -> str:
        if self.axis.kind == "timedelta":
            if self.dialect == "sqlite":
                return str(microseconds)
            return f"'{microseconds} microseconds'::interval"
        text = str(np.datetime64(microseconds, "us")).replace("T", " ")
        if self.dialect == "sqlite":
            return f"'{text}'"
        if self.axis.tz is None:
            return f"'{text}'::timestamp"
        return f"'{text}+00'::timestamptz"
