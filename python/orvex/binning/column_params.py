"""Per-column overrides of the binner's parameters: one column may need fewer bins, a larger
bin size, a trend or its own special codes."""

from dataclasses import replace
from typing import Any

from orvex._validation import validate_parameter_constraints
from orvex.binning.training import TrainingSettings

OVERRIDABLE = ("max_bins", "min_bin_size", "min_gain", "max_depth", "monotonic", "special_values")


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


def column_settings(settings: TrainingSettings, overrides: dict[str, Any]) -> TrainingSettings:
    """The training settings of one column: the binner's, with the column's overrides."""
    return replace(settings, **{k: v for k, v in overrides.items() if k != "special_values"})


def special_overrides(column_params: dict[str, dict[str, Any]]) -> dict[str, object]:
    """The columns that name their own special values, and those values."""
    return {name: overrides["special_values"] for name, overrides in column_params.items()
            if "special_values" in overrides}
