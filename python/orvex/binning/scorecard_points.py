"""A scorecard's points with the bins they belong to, as plain data: what a deployment needs
without the fitted binner and model, and what ``to_dict`` writes for JSON."""

from dataclasses import dataclass
from typing import Any

import numpy as np
import pandas as pd

from orvex._docstrings import FITTED_SCORECARD_EXAMPLE, fill_doc
from orvex.binning.column import ColumnBins
from orvex.binning.scorecard_sql import score_expression
from orvex.binning.timeline import TimeAxis

FORMAT = "orvex.scorecard_points/1"


@dataclass(frozen=True)
@fill_doc(fitted_scorecard_example=FITTED_SCORECARD_EXAMPLE)
class ScorecardPoints:
    """The bins and points of every column of a scorecard, as plain data.

    What a deployment needs without the fitted binner and model: `Scorecard.scorecard_points`
    makes it, `to_dict` gives JSON-ready data (per column its name, kind, special values, points
    of the regular bins, then the special bins, then the missing bin, its cut points or its
    categories per regular bin, and the time axis of a datetime or timedelta column), and
    `from_dict` reads it back. The result scores rows and writes SQL exactly as the scorecard
    it came from.

    Parameters
    ----------
    columns : tuple of ColumnBins
        The bins of every column, in the scorecard's column order.
    points : tuple of ndarray
        The points of every bin of every column, in the bins' order.

    See Also
    --------
    Scorecard.scorecard_points : Makes the points of a fitted scorecard.

    Examples
    --------
    {fitted_scorecard_example}
    >>> points = card.scorecard_points()
    >>> [bins.name for bins in points.columns], points.points[0]
    (['utilisation', 'age'], array([348., 263., 251., 230., 258.]))
    """

    columns: tuple[ColumnBins, ...]
    points: tuple[np.ndarray, ...]

    @fill_doc(fitted_scorecard_example=FITTED_SCORECARD_EXAMPLE)
    def score(self, X: pd.DataFrame) -> np.ndarray:
        """Score every row of a DataFrame that holds the columns by name.

        Parameters
        ----------
        X : DataFrame
            The rows to score; its columns are found by name, and others are ignored.

        Returns
        -------
        ndarray of shape (n_samples,)
            The scores, added column by column as `Scorecard.score` adds them.

        Examples
        --------
        {fitted_scorecard_example}
        >>> card.scorecard_points().score(X.head(3))
        array([515., 595., 595.])
        """
        total = np.zeros(len(X))
        for j, (bins, points) in enumerate(zip(self.columns, self.points)):
            column_points = points[bins.assign(_values(bins, X[bins.name]))]
            total = column_points if j == 0 else total + column_points
        return total

    @fill_doc(fitted_scorecard_example=FITTED_SCORECARD_EXAMPLE)
    def to_sql(self, dialect: str = "sqlite") -> str:
        """Write the score as one SQL expression over the table's columns.

        `Scorecard.to_sql` says how each kind of column is compared and which it refuses.

        Parameters
        ----------
        dialect : {"sqlite", "postgresql"}, default="sqlite"
            Whose literals and comparisons the expression uses.

        Returns
        -------
        str
            The expression that `Scorecard.to_sql` writes.

        Examples
        --------
        {fitted_scorecard_example}
        >>> card.scorecard_points().to_sql("postgresql") == card.to_sql("postgresql")
        True
        """
        return score_expression(list(self.columns), list(self.points), dialect)

    @fill_doc(fitted_scorecard_example=FITTED_SCORECARD_EXAMPLE)
    def to_dict(self) -> dict[str, Any]:
        """Give the bins and points as JSON-ready data.

        Returns
        -------
        dict
            Plain data that `from_dict` reads back: ``format`` and one entry per column under
            ``columns``.

        Examples
        --------
        {fitted_scorecard_example}
        >>> data = card.scorecard_points().to_dict()
        >>> column = data["columns"][0]
        >>> column["name"], column["kind"], column["points"]
        ('utilisation', 'numeric', [348.0, 263.0, 251.0, 230.0, 258.0])

        Cut points are the float32 values the bins compare with, written exactly:

        >>> column["edges"]
        [0.3149999976158142, 0.5450000166893005, 0.7749999761581421]
        """
        return {"format": FORMAT, "columns": [_column_dict(b, p)
                                              for b, p in zip(self.columns, self.points)]}

    @classmethod
    @fill_doc(fitted_scorecard_example=FITTED_SCORECARD_EXAMPLE)
    def from_dict(cls, data: dict[str, Any]) -> "ScorecardPoints":
        """Read the points back from what `to_dict` wrote.

        Parameters
        ----------
        data : dict
            The plain data of `to_dict`, for instance after a round trip through JSON.

        Returns
        -------
        ScorecardPoints
            Points that score and write SQL as the ones written.

        Raises
        ------
        ValueError
            For data of another format, or a column whose points do not match its bins.

        Examples
        --------
        {fitted_scorecard_example}
        >>> import json
        >>> from orvex.binning import ScorecardPoints
        >>> text = json.dumps(card.to_dict())
        >>> ScorecardPoints.from_dict(json.loads(text)).score(X.head(3))
        array([515., 595., 595.])
        """
        if data.get("format") != FORMAT:
            raise ValueError(f"not scorecard points of format {FORMAT!r}: "
                             f"format {data.get('format')!r}")
        columns = [_column_bins(column) for column in data["columns"]]
        points = [np.asarray(column["points"], dtype=np.float64) for column in data["columns"]]
        for bins, column_points in zip(columns, points):
            if len(column_points) != bins.n_bins:
                raise ValueError(f"column {bins.name!r} has {bins.n_bins} bins and "
                                 f"{len(column_points)} points")
        return cls(tuple(columns), tuple(points))


def _values(bins: ColumnBins, column: pd.Series) -> np.ndarray:
    """A column's values as its bins read them: objects, numbers, or numbers on the time axis."""
    if bins.is_categorical:
        return np.asarray(column, dtype=object)
    if bins.time_axis is not None:
        return bins.time_axis.numbers(column.to_numpy(), bins.name)
    return np.asarray(column, dtype=np.float64)


def _column_dict(bins: ColumnBins, points: np.ndarray) -> dict[str, Any]:
    column: dict[str, Any] = {
        "name": bins.name,
        "kind": "categorical" if bins.is_categorical else "numeric",
        "special_values": [_plain(v) for v in bins.special_values],
        "points": points.tolist(),
    }
    if bins.is_categorical:
        column["categories"] = [[_plain(c) for c in group] for group in bins.regular_categories()]
    else:
        assert bins.edges is not None
        column["edges"] = bins.edges.tolist()
    if bins.time_axis is not None:
        # The zone by its name, which pandas reads back; only whether there is one changes
        # the numbers.
        axis = bins.time_axis
        column["time_axis"] = {"kind": axis.kind, "origin": axis.origin, "unit": axis.unit,
                               "tz": None if axis.tz is None else str(axis.tz)}
    return column


def _plain(value: object) -> object:
    """A NumPy scalar as the Python value JSON writes."""
    return value.item() if isinstance(value, np.generic) else value


def _column_bins(column: dict[str, Any]) -> ColumnBins:
    specials = tuple(column["special_values"])
    if column["kind"] == "numeric":
        edges = np.asarray(column["edges"], dtype=np.float64)
        axis = column.get("time_axis")
        return ColumnBins(column["name"], len(edges) + 1, specials, edges=edges,
                          time_axis=None if axis is None else TimeAxis(**axis))
    groups = column["categories"]
    categories = np.array([c for group in groups for c in group] or [], dtype=object)
    category_bins = np.array([k for k, group in enumerate(groups) for _ in group],
                             dtype=np.int64)
    return ColumnBins(column["name"], len(groups), specials, categories=categories,
                      category_bins=category_bins)
