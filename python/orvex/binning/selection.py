"""Variable selection over the columns' statistics: thresholds and a top k, as a credit analyst
shortlists the columns of a scorecard."""

from typing import Any

import numpy as np
import pandas as pd

STATISTICS = ("iv", "gini", "ks", "hhi", "js", "quality")
#: Statistics of the event, which only a binary target has.
EVENT_STATISTICS = ("iv", "gini", "ks", "js", "quality")
_THRESHOLDS = {f"{bound}_{name}": (bound, name) for name in STATISTICS for bound in ("min", "max")}
KEYS = (*_THRESHOLDS, "top_k", "rank_by")


def check_selection(selection: dict[str, Any] | None, target_kind: str) -> None:
    """One-line ValueErrors for unknown keys, values that are not numbers and statistics the
    target has none of."""
    if selection is None:
        return
    unknown = sorted(str(key) for key in selection if key not in KEYS)
    if unknown:
        raise ValueError(f"selection has unknown keys {unknown}; it takes min_ or max_ of "
                         f"{list(STATISTICS)}, top_k and rank_by")
    for key, value in selection.items():
        if key in _THRESHOLDS and not _is_number(value):
            raise ValueError(f"selection[{key!r}] must be a number; got {value!r}")
    top_k = selection.get("top_k")
    if top_k is not None and not (isinstance(top_k, (int, np.integer)) and top_k >= 1
                                  and not isinstance(top_k, bool)):
        raise ValueError(f"selection['top_k'] must be an int >= 1; got {top_k!r}")
    rank_by = selection.get("rank_by", _default_rank(target_kind))
    if rank_by not in STATISTICS:
        raise ValueError(f"selection['rank_by'] must be one of {list(STATISTICS)}; "
                         f"got {rank_by!r}")
    used = {_THRESHOLDS[key][1] for key in selection if key in _THRESHOLDS}
    if top_k is not None:
        used.add(rank_by)
    needing_event = sorted(used & set(EVENT_STATISTICS))
    if needing_event and target_kind != "binary":
        raise ValueError(f"selection by {needing_event} needs a binary target; got a "
                         f"{target_kind} one")


def selected_mask(summary: pd.DataFrame, selection: dict[str, Any] | None,
                  target_kind: str) -> np.ndarray:
    """The columns that pass every threshold, then the top_k of them by rank_by (the larger
    the better, but for hhi, where less concentration ranks higher; ties keep column order).
    Useless columns (all missing or constant) are never selected when a selection is asked
    for. No selection keeps every column."""
    if selection is None:
        return np.ones(len(summary), dtype=bool)
    mask = ~summary["useless"].to_numpy(dtype=bool)
    for key, value in selection.items():
        if key in _THRESHOLDS:
            bound, name = _THRESHOLDS[key]
            column = summary[name].to_numpy(dtype=np.float64)
            mask &= column >= value if bound == "min" else column <= value
    top_k = selection.get("top_k")
    if top_k is not None:
        rank_by = selection.get("rank_by", _default_rank(target_kind))
        score = summary[rank_by].to_numpy(dtype=np.float64)
        score = -score if rank_by == "hhi" else score
        ranked = np.flatnonzero(mask)[np.argsort(-score[mask], kind="stable")]
        mask = np.zeros(len(summary), dtype=bool)
        mask[ranked[:top_k]] = True
    return np.asarray(mask, dtype=bool)


def _default_rank(target_kind: str) -> str:
    return "iv" if target_kind == "binary" else "hhi"


def _is_number(value: object) -> bool:
    return isinstance(value, (int, float, np.integer, np.floating)) and not isinstance(
        value, bool) and not np.isnan(value)
