"""Train and transform of the categorical discretizers on one-hot data, beside a NumPy floor.

Data: 10^5 samples, one categorical input of 50 levels given as 50 one-hot float32 columns, level
frequencies skewed (Zipf-like), class labels or targets that depend on the level plus noise.
The floor is the time NumPy needs to read the matrix once (X.sum() and a copy of X): every call
of ours must at least copy X into the features x samples layout. Ratios are ours / floor.
Times are CPU time of this process (time.process_time), best of REPEATS, so that other work on a
shared machine does not inflate them.

With --memory it bins one categorical column of string levels with SupervisedBinner instead, each
size in a fresh process, and prints the process's peak resident memory (ru_maxrss) before and
after the fit: the column and its labels alone, then with everything the fit added.

Usage: python bench/bench_categorical.py [--memory]
"""

import resource
import subprocess
import sys
import time

import numpy as np

import Discretizers
from timing import CPU, best_seconds

REPEATS = 5
N_SAMPLES = 10**5
N_LEVELS = 50
LIMITS = [("none", {}), ("leaves<=8", dict(maxLeafNodes=8)), ("minleaf=500", dict(minLeafSize=500))]

def data(seed=0):
    rng = np.random.default_rng(seed)
    frequencies = 1.0 / np.arange(1, N_LEVELS + 1)
    level = rng.choice(N_LEVELS, size=N_SAMPLES, p=frequencies / frequencies.sum())
    X = np.zeros((N_SAMPLES, N_LEVELS), dtype=np.float32)
    X[np.arange(N_SAMPLES), level] = 1.0
    labels = ((level % 3 + rng.integers(0, 2, N_SAMPLES)) % 3).astype(np.uint64)
    targets = (np.sin(level) + rng.normal(scale=0.5, size=N_SAMPLES)).astype(np.float32)
    return X, labels, targets


def main():
    X, labels, targets = data()
    features = np.arange(N_LEVELS, dtype=np.uint64)
    floor_sum = best_seconds(lambda: X.sum(), REPEATS, clock=CPU)
    floor_copy = best_seconds(lambda: X.copy(), REPEATS, clock=CPU)
    floor = max(floor_sum, floor_copy)
    print(f"{N_SAMPLES} samples x {N_LEVELS} one-hot columns ({X.nbytes / 1e6:.0f} MB float32)")
    print(f"floor: X.sum() {floor_sum:.4f} s, X.copy() {floor_copy:.4f} s\n")
    print(f"{'class':>14} {'criterion':>15} {'limits':>11} {'bins':>5} "
          f"{'Train [s]':>10} {'xfloor':>7} {'transform [s]':>14} {'xfloor':>7}")
    runs = [
        ("classification", "gini", lambda d, kw: d.Train(X, features, labels, 3, **kw)),
        ("classification", "entropy", lambda d, kw: d.Train(X, features, labels, 3, **kw)),
        ("regression", "squared_error", lambda d, kw: d.Train(X, features, targets, **kw)),
        ("regression", "absolute_error", lambda d, kw: d.Train(X, features, targets, **kw)),
    ]
    for kind, criterion, train in runs:
        cls = (Discretizers.CategoricalClassificationDiscretizer if kind == "classification"
               else Discretizers.CategoricalRegressionDiscretizer)
        for label, limits in LIMITS:
            d = cls(criterion)
            fit = best_seconds(lambda: train(d, limits), REPEATS, clock=CPU)
            transform = best_seconds(lambda: d.transform(X), REPEATS, clock=CPU)
            print(f"{kind:>14} {criterion:>15} {label:>11} {d.numLeaves:>5} {fit:>10.4f} "
                  f"{fit / floor:>7.1f} {transform:>14.4f} {transform / floor:>7.1f}")


MEMORY_SIZES = [(3 * 10**4, 3 * 10**4), (10**6, 10**5)]


def peak_mib():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024


def fit_one_column(n_rows, n_levels):
    """Runs in its own process: the peak before and after binning one categorical column."""
    import pandas as pd

    from orvex.binning import SupervisedBinner

    rng = np.random.default_rng(0)
    level = rng.integers(0, n_levels, n_rows)
    names = np.array([f"level {k}" for k in range(n_levels)], dtype=object)
    X = pd.DataFrame({"c": names[level]})
    y = (level % 3 + rng.integers(0, 2, n_rows)) % 2
    before = peak_mib()
    start = time.process_time()
    binner = SupervisedBinner(solver="tree", max_n_bins=20, min_bin_size=1).fit(X, y)
    fit = time.process_time() - start
    print(f"{n_rows:>9} rows x {n_levels:>7} levels: {binner.n_bins_[0]:>3} bins, "
          f"fit {fit:6.2f} s, peak {before:7.0f} MiB before the fit, {peak_mib():7.0f} MiB after")


def memory():
    print("SupervisedBinner on one categorical column (solver='tree', max_n_bins=20, "
          "min_bin_size=1)")
    for n_rows, n_levels in MEMORY_SIZES:
        subprocess.run([sys.executable, __file__, "--fit", str(n_rows), str(n_levels)], check=True)


if __name__ == "__main__":
    if sys.argv[1:2] == ["--fit"]:
        fit_one_column(int(sys.argv[2]), int(sys.argv[3]))
    elif sys.argv[1:2] == ["--memory"]:
        memory()
    else:
        main()
