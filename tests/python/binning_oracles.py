"""Helpers shared by the discretizer tests that compare bins with an independent oracle."""

import numpy as np


def thresholds_of(d, X):
    """Finite bin boundaries recovered from the bins: the midpoint between neighbouring bins."""
    bins = d.transform(X)
    x = X[:, 0].astype(np.float64)
    order = np.argsort(x)
    edges = np.nonzero(np.diff(bins[order].astype(np.int64)))[0]
    return x[order][edges] * 0.5 + x[order][edges + 1] * 0.5
