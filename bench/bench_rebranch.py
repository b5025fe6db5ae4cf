"""One Rebranch sweep over a fitted binary tree against scikit-learn fitting a
DecisionTreeClassifier of the same depth on the same data, same process.

The tree is fitted by OrvexTrees (max_branches=2) on the training data and refined on the same
data with n_runs=1; a fresh copy is fitted before every timed run, outside the timing. The ratio
is ours / theirs (below 1 means the sweep is faster than the fit). Rows: depths 6 and 10 at
growing sizes, and a fully grown tree on noisy data against an unlimited-depth fit.
Usage: python bench/bench_rebranch.py
"""


import numpy as np
from sklearn.tree import DecisionTreeClassifier

import OrvexTrees
import Rebranch
from timing import best_seconds

REPEATS = 3
N_FEATURES = 20


def data(n, seed=0, noise=0.5):
    """Two noisy classes that depend on a few of the features."""
    rng = np.random.default_rng(seed)
    X = rng.normal(size=(n, N_FEATURES)).astype(np.float32)
    score = X[:, 0] + np.sin(2 * X[:, 1]) + 0.5 * X[:, 2] * X[:, 3]
    y = (score + rng.normal(scale=noise, size=n) > 0).astype(np.uint64)
    return X, y

def compare(n, depth, repeats=REPEATS):
    """Sweep and scikit-learn fit times; depth None grows both trees fully."""
    X, y = data(n, seed=1, noise=0.5 if depth else 1.0)
    fit = lambda: OrvexTrees.ClassificationOrvexTree(max_depth=depth, max_branches=2).fit(X, y)
    ours = best_seconds(lambda tree: Rebranch.Rebranch(tree, X, y, n_runs=1), repeats,
                        prepare=fit)
    theirs = best_seconds(lambda tree: tree.fit(X, y), repeats,
                          prepare=lambda: DecisionTreeClassifier(max_depth=depth, random_state=0))
    leaves = fit().nodes
    leaves = sum(node["is_leaf"] for node in leaves)
    label = "full" if depth is None else str(depth)
    print(f"{n:>8} {label:>6} {leaves:>7} {ours:>10.3f} {theirs:>10.3f} {ours / theirs:>6.2f}")


if __name__ == "__main__":
    print(f"{'n':>8} {'depth':>6} {'leaves':>7} {'sweep [s]':>10} {'sklearn':>10} {'ratio':>6}")
    # A 10^4 sweep takes some 30 ms, where a busy second core moves single runs by a tenth:
    # that row is the best of 30 runs of each.
    compare(10**4, 6, repeats=30)
    for n, depth in ((10**5, 6), (10**5, 10), (3 * 10**5, 10)):
        compare(n, depth)
    compare(3 * 10**4, None, repeats=1)
