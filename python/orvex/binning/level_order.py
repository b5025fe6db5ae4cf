"""The order in which a categorical column's levels are grouped: by event rate (the rate of one
class of several, or the mean target), with the levels below ``cat_cutoff`` pooled into one
"other" group that takes its own place."""

import numpy as np


def level_groups(levels: np.ndarray, kind: str, cat_cutoff: float | None,
                 rated_class: int = 1) -> np.ndarray:
    """The group of every level, groups numbered in ascending rate of ``rated_class`` (the
    event of a binary target) or mean.

    ``levels`` holds the optimiser's statistics of every level (the weight of every class, or
    weight, weighted sum and sum of squares). Levels whose share of the weight is below
    ``cat_cutoff`` form one group; ties of rate keep the order in which the levels first
    appear.
    """
    weight = _weights(levels, kind)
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
    rank[np.argsort(_rates(sums, kind, rated_class), kind="stable")] = np.arange(n_groups)
    return np.asarray(rank[group])


def _weights(sums: np.ndarray, kind: str) -> np.ndarray:
    return sums[:, 0] if kind == "continuous" else sums.sum(axis=1)


def _rates(sums: np.ndarray, kind: str, rated_class: int) -> np.ndarray:
    weight = _weights(sums, kind)
    with np.errstate(invalid="ignore", divide="ignore"):
        return np.asarray(np.where(weight > 0, sums[:, rated_class] / weight, 0.0))
