"""Train of UnivariateRegressionDiscretizer against scikit-learn's DecisionTreeRegressor, same process.

Both fit one float32 feature with the same criterion and the same limits, on a continuous feature
and on a tie-heavy one (20 distinct values), for n = 10^3 ... 10^6. Times are the best of a few
runs, in CPU seconds of this process (both sides are single-threaded, so on an idle machine this
is the wall time, and on a shared one it is not inflated by other processes). Each side runs
a configuration up to 5 times, but stops repeating once it has spent 20 s on it, so the slowest
rows (fully grown absolute-error trees at n = 10^6) are timed once. Ratios are ours / theirs: below 1
means we are faster. "no limit" grows the tree until its leaves are pure or cannot be cut.
Usage: python bench/bench_univariate_regression.py (BENCH_SIZES=1000,10000 for a subset)
"""

import os

# Keep BLAS worker threads from adding their idle spinning to the process's CPU time.
for _var in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(_var, "1")

import numpy as np  # noqa: E402
from sklearn.tree import DecisionTreeRegressor  # noqa: E402

import Discretizers  # noqa: E402
from timing import CPU, best_seconds  # noqa: E402

SIZES = tuple(int(s) for s in os.environ.get("BENCH_SIZES", "1000,10000,100000,1000000").split(","))
CRITERIA = ("squared_error", "absolute_error")
FEATURES = ("continuous", "20 levels")
MAX_REPEATS = 5
BUDGET_SECONDS = 20.0  # a side stops repeating once it has spent this long on a configuration


# (label, our keyword arguments, scikit-learn's): the same limits on both sides.
LIMITS = [
    ("leaves<=32", dict(maxLeafNodes=32), dict(max_leaf_nodes=32)),
    ("no limit", {}, {}),
]


def data(n, feature, seed=0):
    rng = np.random.default_rng(seed)
    if feature == "continuous":
        x = rng.normal(size=n).astype(np.float32)
    else:
        x = rng.integers(0, 20, n).astype(np.float32) / 4
    y = (np.sin(3 * x) + rng.normal(scale=0.5, size=n)).astype(np.float32)
    return x.reshape(-1, 1), y


def cpu_seconds(run):
    return best_seconds(run, MAX_REPEATS, clock=CPU, budget_seconds=BUDGET_SECONDS)


def main():
    header = (f"{'n':>8} {'criterion':>15} {'feature':>11} {'limits':>11} {'leaves':>7} "
              f"{'ours [s]':>9} {'sklearn [s]':>11} {'ratio':>6}")
    print(header)
    features = np.array([0])
    for n in SIZES:
        for criterion in CRITERIA:
            for feature in FEATURES:
                X, y = data(n, feature)
                for label, ours_args, their_args in LIMITS:
                    d = Discretizers.UnivariateRegressionDiscretizer(criterion)
                    ours = cpu_seconds(
                        lambda: d.Train(X, features, y, minGainSplit=0.0, **ours_args))
                    tree = DecisionTreeRegressor(criterion=criterion, random_state=0, **their_args)
                    theirs = cpu_seconds(lambda: tree.fit(X, y))
                    assert d.numLeaves == tree.get_n_leaves(), (d.numLeaves, tree.get_n_leaves())
                    print(f"{n:>8} {criterion:>15} {feature:>11} {label:>11} {d.numLeaves:>7} "
                          f"{ours:>9.4f} {theirs:>11.4f} {ours / theirs:>6.2f}", flush=True)


if __name__ == "__main__":
    main()
