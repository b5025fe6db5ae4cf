"""Helpers shared by the discretizer tests that compare bins with an independent oracle."""

import numpy as np


def thresholds_of(d, X):
    """Finite bin boundaries recovered from the bins: the midpoint between neighbouring bins."""
    bins = d.transform(X)
    x = X[:, 0].astype(np.float64)
    order = np.argsort(x)
    edges = np.nonzero(np.diff(bins[order].astype(np.int64)))[0]
    return x[order][edges] * 0.5 + x[order][edges + 1] * 0.5


LIMITS = [
    # min_leaf, max_depth, max_leaves, min_gain, weighted
    (1, None, None, 0.0, False),
    (5, 4, None, 0.0, True),
    (1, None, 8, 0.0, False),
    (3, None, 12, 0.0, True),
    (1, 6, None, 0.01, False),
    (2, 5, 10, 0.002, True),
]


def oracle_data(classification, seed, n=400):
    """Distinct feature values far apart in float32, a noisy smooth target (three classes for
    classification), and weights."""
    rng = np.random.default_rng(seed)
    x = rng.permutation(n).astype(np.float32) / 7.0
    if classification:
        y = ((np.sin(x / 5.0) + rng.normal(scale=0.6, size=n)) > 0).astype(np.int64)
        y[rng.random(n) < 0.1] = 2
    else:
        y = (np.sin(x / 5.0) + rng.normal(scale=0.4, size=n)).astype(np.float32)
    w = rng.uniform(0.5, 2.0, n).astype(np.float32)
    return x.reshape(-1, 1), y, w
