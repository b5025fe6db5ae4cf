"""A scorecard's points with the bins they belong to, as plain data: what a deployment needs
without the fitted binner and model, and what ``to_dict`` writes for JSON."""

from dataclasses import dataclass
from typing import Any

import numpy as np
import pandas as pd

from orvex.binning.column import ColumnBins
from orvex.binning.scorecard_sql import score_expression

FORMAT = "orvex.scorecard_points/1"


@dataclass(frozen=True)
class ScorecardPoints:
    """The bins (cut points, categories, special values) and points of every column.

    ``to_dict`` gives JSON-ready data: per column its name, kind ("numeric" or "categorical"),
    special values, points (regular bins, then special bins, then the missing bin) and either
    its cut points or its categories per regular bin. ``from_dict`` reads it back, and the
    result scores rows and writes SQL exactly as the scorecard it came from.
    """

    columns: tuple[ColumnBins, ...]
    points: tuple[np.ndarray, ...]

    def score(self, X: pd.DataFrame) -> np.ndarray:
        """Score of every row of a DataFrame holding the columns by name, added column by column
        as ``Scorecard.score`` adds."""
        total = np.zeros(len(X))
        for j, (bins, points) in enumerate(zip(self.columns, self.points)):
            values = np.asarray(X[bins.name], dtype=object if bins.is_categorical else np.float64)
            column_points = points[bins.assign(values)]
            total = column_points if j == 0 else total + column_points
        return total

    def to_sql(self, dialect: str = "sqlite") -> str:
        return score_expression(list(self.columns), list(self.points), dialect)

    def to_dict(self) -> dict[str, Any]:
        return {"format": FORMAT, "columns": [_column_dict(b, p)
                                              for b, p in zip(self.columns, self.points)]}

    @classmethod
    def from_dict(cls, data: dict[str, Any]) -> "ScorecardPoints":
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


def _column_dict(bins: ColumnBins, points: np.ndarray) -> dict[str, Any]:
    if bins.time_axis is not None:
        raise ValueError(f"column {bins.name!r} holds dates or durations, which the points' "
                         "plain data does not hold; pickle the scorecard instead")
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
    return column


def _plain(value: object) -> object:
    """A NumPy scalar as the Python value JSON writes."""
    return value.item() if isinstance(value, np.generic) else value


def _column_bins(column: dict[str, Any]) -> ColumnBins:
    specials = tuple(column["special_values"])
    if column["kind"] == "numeric":
        edges = np.asarray(column["edges"], dtype=np.float64)
        return ColumnBins(column["name"], len(edges) + 1, specials, edges=edges)
    groups = column["categories"]
    categories = np.array([c for group in groups for c in group] or [], dtype=object)
    category_bins = np.array([k for k, group in enumerate(groups) for _ in group],
                             dtype=np.int64)
    return ColumnBins(column["name"], len(groups), specials, categories=categories,
                      category_bins=category_bins)
