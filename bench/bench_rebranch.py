"""One Rebranch sweep over a fitted depth-6 binary tree against scikit-learn fitting a depth-6
DecisionTreeClassifier on the same data, same process.

The tree is fitted by OrvexTrees (max_depth=6, max_branches=2) on the training data and refined
on the same data with n_runs=1; a fresh copy is fitted before every timed run, outside the timing.
The ratio is ours / theirs (below 1 means the sweep is faster than the fit). Then the sweep time
alone on a ladder of sample counts. Usage: python bench/bench_rebranch.py
"""

import time

import numpy as np
from sklearn.tree import DecisionTreeClassifier

import OrvexTrees
import Rebranch

REPEATS = 3
N_FEATURES = 20


def data(n, seed=0):
    """Two noisy classes that depend on a few of the features."""
    rng = np.random.default_rng(seed)
    X = rng.normal(size=(n, N_FEATURES)).astype(np.float32)
    score = X[:, 0] + np.sin(2 * X[:, 1]) + 0.5 * X[:, 2] * X[:, 3]
    y = (score + rng.normal(scale=0.5, size=n) > 0).astype(np.uint64)
    return X, y


def best_time(prepare, run):
    """Best of REPEATS runs of run(prepare()); prepare is not timed."""
    best = np.inf
    for _ in range(REPEATS):
        state = prepare()
        start = time.perf_counter()
        run(state)
        best = min(best, time.perf_counter() - start)
    return best


def sweep_time(X, y):
    fit = lambda: OrvexTrees.ClassificationOrvexTree(max_depth=6, max_branches=2).fit(X, y)
    return best_time(fit, lambda tree: Rebranch.Rebranch(tree, X, y, n_runs=1))


def bench_against_sklearn():
    X, y = data(20_000)
    ours = sweep_time(X, y)
    theirs = best_time(
        lambda: DecisionTreeClassifier(max_depth=6, random_state=0),
        lambda tree: tree.fit(X, y),
    )
    print(f"20000 x {N_FEATURES}, depth 6: one sweep {ours:.4f} s, "
          f"DecisionTreeClassifier.fit {theirs:.4f} s, ratio {ours / theirs:.2f}")


def bench_ladder():
    print(f"\n{'n':>8} {'sweep [s]':>10}")
    for n in (10**3, 10**4, 10**5):
        X, y = data(n, seed=1)
        print(f"{n:>8} {sweep_time(X, y):>10.4f}")


if __name__ == "__main__":
    bench_against_sklearn()
    bench_ladder()
