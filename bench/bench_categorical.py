"""Train and transform of the categorical discretizers on one-hot data, beside a NumPy floor.

Data: 10^5 samples, one categorical input of 50 levels given as 50 one-hot float32 columns, level
frequencies skewed (Zipf-like), class labels or targets that depend on the level plus noise.
The floor is the time NumPy needs to read the matrix once (X.sum() and a copy of X): every call
of ours must at least copy X into the features x samples layout. Ratios are ours / floor.
Times are CPU time of this process (time.process_time), best of REPEATS, so that other work on a
shared machine does not inflate them. Usage: python bench/bench_categorical.py
"""

import time

import numpy as np

import Discretizers

REPEATS = 5
N_SAMPLES = 10**5
N_LEVELS = 50
LIMITS = [("none", {}), ("leaves<=8", dict(maxLeafNodes=8)), ("minleaf=500", dict(minLeafSize=500))]


def best_time(run, repeats=REPEATS):
    best = np.inf
    for _ in range(repeats):
        start = time.process_time()
        run()
        best = min(best, time.process_time() - start)
    return best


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
    floor_sum = best_time(lambda: X.sum())
    floor_copy = best_time(lambda: X.copy())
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
            fit = best_time(lambda: train(d, limits))
            transform = best_time(lambda: d.transform(X))
            print(f"{kind:>14} {criterion:>15} {label:>11} {d.numLeaves:>5} {fit:>10.4f} "
                  f"{fit / floor:>7.1f} {transform:>14.4f} {transform / floor:>7.1f}")


if __name__ == "__main__":
    main()
