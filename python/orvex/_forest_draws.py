"""The random draws of a forest: one seed per tree from the forest's generator, and from each
seed the counts of the tree's training samples; the seed also fixes the candidate features that
every node of the tree draws as it grows.

The seeds are drawn in the calling thread before any tree is fitted, in tree order, and a tree's
rows and features follow from its seed alone, so that the forest is the same whatever runs the
fits (threads, processes, a cluster) and in what order they finish; a warm start skips the
seeds of the trees it keeps, so that fitting 5 trees and then 10 draws what fitting 10 at once
draws. A node's features follow from its tree's seed and its place in the tree alone, so the
draws do not depend on the order in which the nodes grow either.
"""

from __future__ import annotations

from dataclasses import dataclass
from numbers import Integral

import numpy as np
from numpy.typing import NDArray
from sklearn.utils import check_random_state

_LARGEST_SEED = np.iinfo(np.int32).max


@dataclass(frozen=True)
class TreeDraw:
    """What one tree is trained on: how many times each training sample is in its sample (0 for
    the samples it leaves out); its seed also draws its nodes' candidate features."""

    seed: int
    counts: NDArray[np.intp]


def tree_seeds(random_state: int | np.random.RandomState | None, n_kept: int,
               n_trees: int) -> list[int]:
    """The seeds of trees n_kept .. n_trees - 1. None stands for the seed 0, as in the trees,
    so that a default fit is reproducible."""
    random = check_random_state(0 if random_state is None else random_state)
    seeds = random.randint(_LARGEST_SEED, size=n_trees)
    return [int(seed) for seed in seeds[n_kept:]]


def n_drawn_features(max_features: str | int | float | None, n_features: int) -> int:
    """The candidate features of every node, as scikit-learn's forests read `max_features`."""
    if max_features is None:
        return n_features
    if max_features == "sqrt":
        return max(1, int(np.sqrt(n_features)))
    if max_features == "log2":
        return max(1, int(np.log2(n_features)))
    if isinstance(max_features, Integral):
        if not 0 < max_features <= n_features:
            raise ValueError("max_features must be in (0, n_features]")
        return int(max_features)
    return max(1, int(max_features * n_features))


def n_drawn_samples(max_samples: int | float | None, n_samples: int) -> int:
    """The size of every tree's sample, as scikit-learn's forests read `max_samples`."""
    if max_samples is None:
        return n_samples
    if isinstance(max_samples, Integral):
        if max_samples > n_samples:
            raise ValueError(
                f"`max_samples` must be <= n_samples={n_samples} but got value {max_samples}")
        return int(max_samples)
    return max(round(n_samples * max_samples), 1)


def tree_draw(seed: int, n_samples: int, n_samples_drawn: int, bootstrap: bool) -> TreeDraw:
    """The sample of the tree of this seed: drawn with replacement for a bootstrap, without it
    otherwise (all samples when `n_samples_drawn` is `n_samples`)."""
    random = np.random.RandomState(seed)
    if bootstrap:
        rows = random.randint(0, n_samples, n_samples_drawn)
    else:
        rows = random.permutation(n_samples)[:n_samples_drawn]
    return TreeDraw(seed, np.bincount(rows, minlength=n_samples).astype(np.intp))
