"""Per-column overrides of the binner's parameters: one column may need fewer bins, a larger
bin size, a trend, its own pre-bin edges or its own special codes."""

from dataclasses import replace
from typing import Any

import numpy as np

from orvex._validation import validate_parameter_constraints
from orvex.binning.training import ColumnData, TrainingSettings

OVERRIDABLE = (
    "max_n_bins", "min_n_bins", "min_bin_size", "max_bin_size", "min_bin_n_event",
    "min_bin_n_nonevent", "monotonic_trend", "min_event_rate_diff", "max_pvalue", "divergence",
    "max_n_prebins", "min_prebin_size", "user_splits", "cat_cutoff", "special_values",
)
#: The parameters only the optimal solver reads, with the value that asks nothing of it.
OPTIMAL_ONLY: dict[str, Any] = {
    "min_n_bins": None, "max_bin_size": None, "min_bin_n_event": None,
    "min_bin_n_nonevent": None, "monotonic_trend": None, "min_event_rate_diff": 0.0,
    "max_pvalue": None, "divergence": "iv", "user_splits": None, "cat_cutoff": None,
}


def with_user_splits(
    column_params: dict[Any, Any] | None, user_splits: dict[Any, Any] | None, names: list[str]
) -> dict[Any, Any] | None:
    """The column overrides with the binner's ``user_splits`` added to the columns it names (a
    column's own ``column_params`` entry wins)."""
    if not user_splits:
        return column_params
    unknown = sorted(str(name) for name in user_splits if name not in names)
    if unknown:
        raise ValueError(f"user_splits names unknown columns {unknown}")
    merged = {name: dict(overrides) if isinstance(overrides, dict) else overrides
              for name, overrides in (column_params or {}).items()}
    for name, splits in user_splits.items():
        own = merged.setdefault(name, {})
        if isinstance(own, dict):
            own.setdefault("user_splits", splits)
    return merged


def checked_column_params(
    column_params: dict[Any, Any] | None, names: list[str], constraints: dict[str, Any]
) -> dict[str, dict[str, Any]]:
    """The overrides of every column they name, each checked as its binner parameter is."""
    if not column_params:
        return {}
    unknown = sorted(str(name) for name in column_params if name not in names)
    if unknown:
        raise ValueError(f"column_params names unknown columns {unknown}")
    for name, overrides in column_params.items():
        if not isinstance(overrides, dict):
            raise ValueError(f"column_params[{name!r}] must be a dict of parameters; "
                             f"got {overrides!r}")
        keys = sorted(str(key) for key in overrides if key not in OVERRIDABLE)
        if keys:
            raise ValueError(f"column_params[{name!r}] has unknown keys {keys}; "
                             f"it takes {list(OVERRIDABLE)}")
        validate_parameter_constraints({key: constraints[key] for key in overrides}, overrides,
                                       caller_name=f"column_params[{name!r}]")
    return {name: dict(overrides) for name, overrides in column_params.items()}


def column_settings(settings: TrainingSettings, overrides: dict[str, Any],
                    column: ColumnData) -> TrainingSettings:
    """The training settings of one column: the binner's, with the column's overrides."""
    own = {k: v for k, v in overrides.items() if k != "special_values"}
    if own.get("user_splits") is not None:
        splits = own["user_splits"]
        # A categorical column's splits are groups of levels, a numeric column's edges.
        own["user_splits"] = _groups(splits) if column.categorical else tuple(_flat(splits))
    return replace(settings, **own)


def _flat(splits: Any) -> list[object]:
    return list(np.asarray(splits, dtype=object).reshape(-1))


def _groups(splits: Any) -> tuple[object, ...]:
    """The groups as tuples; what is no group stays as it is, for the training to refuse."""
    return tuple(group if isinstance(group, (str, bytes)) or not np.iterable(group)
                 else tuple(group) for group in splits)


def special_overrides(column_params: dict[str, dict[str, Any]]) -> dict[str, object]:
    """The columns that name their own special values, and those values."""
    return {name: overrides["special_values"] for name, overrides in column_params.items()
            if "special_values" in overrides}
