"""The order in which a categorical column's levels are grouped: by event rate (or mean target),
with the levels below ``cat_cutoff`` pooled into one "other" group that takes its own place."""

import numpy as np


def level_groups(levels: np.ndarray, kind: str, cat_cutoff: float | None) -> np.ndarray:
    """The group of every level, groups numbered in ascending event rate (or mean).

    ``levels`` holds the optimiser's statistics of every level (non-event and event weight, or
    weight, weighted sum and sum of squares). Levels whose share of the weight is below
    ``cat_cutoff`` form one group; ties of rate keep the order in which the levels first
    appear.
    """
    weight = levels[:, 0] + levels[:, 1] if kind == "binary" else levels[:, 0]
    pooled = np.zeros(len(levels), dtype=bool)
    if cat_cutoff is not None and len(levels):
        pooled = weight < cat_cutoff * weight.sum()
    # Every level kept is a group of its own; the pooled ones share the group after them.
    own = np.where(pooled, -1, np.cumsum(~pooled) - 1)
    n_own = int((~pooled).sum())
    group = np.where(pooled, n_own, own)
    n_groups = n_own + int(pooled.any())
    sums = np.zeros((n_groups, levels.shape[1]))
    np.add.at(sums, group, levels)
    rank = np.empty(n_groups, dtype=np.int64)
    rank[np.argsort(_rates(sums, kind), kind="stable")] = np.arange(n_groups)
    return np.asarray(rank[group])


def _rates(sums: np.ndarray, kind: str) -> np.ndarray:
    weight = sums[:, 0] + sums[:, 1] if kind == "binary" else sums[:, 0]
    with np.errstate(invalid="ignore", divide="ignore"):
        return np.asarray(np.where(weight > 0, sums[:, 1] / weight, 0.0))
