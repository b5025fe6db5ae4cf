"""Datetime and timedelta columns as ordered numbers: the discretizers bin them as numbers, the
tables show their cut points as dates or durations again."""

from dataclasses import dataclass

import numpy as np
import pandas as pd

# From the coarsest: a day, an hour, a minute, a second, a millisecond, a microsecond, in ns.
_UNITS_NS = (86_400 * 10**9, 3_600 * 10**9, 60 * 10**9, 10**9, 10**6, 10**3, 1)
TIME_KINDS = ("datetime", "timedelta")
_INFERRED = {"datetime": {"datetime", "datetime64", "empty"},
             "timedelta": {"timedelta", "timedelta64", "empty"}}


def time_kind(dtype: np.dtype) -> str | None:
    """"datetime" (tz-aware or not), "timedelta", or None for any other dtype."""
    if pd.api.types.is_datetime64_any_dtype(dtype):
        return "datetime"
    if pd.api.types.is_timedelta64_dtype(dtype):
        return "timedelta"
    return None


@dataclass(frozen=True)
class TimeAxis:
    """The numbers of a time column: (t - origin) / unit, both in nanoseconds.

    The origin is the earliest training value and the unit the coarsest of a day, an hour, ...,
    a nanosecond that all training values are whole multiples of from the origin: the numbers
    of daily data are whole days, which float32 holds exactly up to 2**24, far beyond what
    nanoseconds since 1970 would keep. ``tz`` is the time zone of a tz-aware datetime column.
    """

    kind: str
    origin: int
    unit: int
    tz: object = None

    @classmethod
    def fit(
        cls, kind: str, values: np.ndarray, name: str, special_values: tuple[object, ...] = ()
    ) -> "TimeAxis":
        """The axis of a column's training values, those neither missing nor special."""
        nanoseconds, tz = _nanoseconds(kind, values, name)
        specials, _ = _nanoseconds(kind, np.array(special_values, dtype=object), name)
        known = nanoseconds[(nanoseconds != pd.NaT.value) & ~np.isin(nanoseconds, specials)]
        if len(known) == 0:
            return cls(kind, 0, 1, tz)
        origin = int(known.min())
        offsets = known - origin
        unit = next(u for u in _UNITS_NS if not (offsets % u).any())
        return cls(kind, origin, unit, tz)

    def numbers(self, values: np.ndarray, name: str) -> np.ndarray:
        """The values as float64 numbers on this axis, NaN where missing."""
        nanoseconds, tz = _nanoseconds(self.kind, values, name)
        if (tz is None) != (self.tz is None) and (nanoseconds != pd.NaT.value).any():
            raise ValueError(
                f"column {name!r} was fitted on {'tz-aware' if self.tz else 'naive'} datetimes; "
                f"got {'tz-aware' if tz else 'naive'} ones"
            )
        numbers = (nanoseconds - self.origin) / self.unit
        return np.asarray(np.where(nanoseconds == pd.NaT.value, np.nan, numbers))

    def times(self, numbers: np.ndarray) -> pd.Index:
        """Numbers of this axis as datetimes or timedeltas, rounded to the nanosecond."""
        nanoseconds = self.origin + np.round(np.asarray(numbers) * self.unit).astype(np.int64)
        if self.kind == "timedelta":
            return pd.TimedeltaIndex(nanoseconds.astype("timedelta64[ns]"))
        stamps = pd.DatetimeIndex(nanoseconds.astype("datetime64[ns]"))
        return stamps if self.tz is None else stamps.tz_localize("UTC").tz_convert(self.tz)


def _nanoseconds(kind: str, values: np.ndarray, name: str) -> tuple[np.ndarray, object]:
    """The values as int64 nanoseconds (UTC for tz-aware datetimes; NaT as pandas' NaT value)
    and their time zone; values of another kind raise ValueError."""
    # Missing values say nothing of the kind: pandas infers a lone NaT as a datetime even in a
    # timedelta column.
    inferred = pd.api.types.infer_dtype(values[~pd.isna(values)], skipna=True)
    if inferred not in _INFERRED[kind]:
        raise ValueError(f"column {name!r} holds {kind} values; got {inferred} ones")
    try:
        if kind == "timedelta":
            return pd.TimedeltaIndex(values).as_unit("ns").asi8, None
        stamps = pd.DatetimeIndex(values)
    except (TypeError, ValueError) as error:
        raise ValueError(f"column {name!r}: {error}") from error
    return stamps.as_unit("ns").asi8, stamps.tz
