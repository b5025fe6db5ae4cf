"""Binning every column of a wide X one by one: passing the whole X against passing the column.

A univariate discretizer reads one feature, so passing the whole (n_samples, n_features) X with
features=[j] should cost about what passing X[:, [j]] costs. Both loops train (and then transform)
one UnivariateClassificationDiscretizer per column of 2·10^5 rows × 50 float32 columns; the ratio
is whole X / one column (1 means the width of X costs nothing). Times are CPU seconds of the
process (time.process_time), best of 3, because the development machine is shared.
Usage: python bench/bench_wide_input.py
"""

import numpy as np
from timing import CPU, best_seconds

import Discretizers

REPEATS = 3
N_SAMPLES = 2 * 10**5
N_FEATURES = 50


def data():
    rng = np.random.default_rng(0)
    X = rng.normal(size=(N_SAMPLES, N_FEATURES)).astype(np.float32)
    y = ((np.sin(3 * X[:, 0]) + rng.normal(scale=0.7, size=N_SAMPLES)) > 0).astype(np.uint64)
    return X, y


def columns(X):
    return [np.ascontiguousarray(X[:, [j]]) for j in range(N_FEATURES)]


def train_all(inputs, y):
    trained = []
    for X, feature in inputs:
        d = Discretizers.UnivariateClassificationDiscretizer("gini")
        d.Train(X, np.array([feature], dtype=np.uint64), y, 2, maxLeafNodes=32)
        trained.append(d)
    return trained


def transform_all(trained, inputs):
    for d, (X, _) in zip(trained, inputs):
        d.transform(X)


def main():
    X, y = data()
    whole = [(X, j) for j in range(N_FEATURES)]
    single = [(column, 0) for column in columns(X)]
    trained_whole = train_all(whole, y)
    trained_single = train_all(single, y)
    print(f"{N_FEATURES} columns of {N_SAMPLES} rows, float32, one discretizer per column")
    print(f"{'call':>9} {'whole X [s]':>12} {'column [s]':>11} {'ratio':>7}")
    def cpu_seconds(run):
        return best_seconds(run, REPEATS, clock=CPU)

    times = {
        "Train": (cpu_seconds(lambda: train_all(whole, y)),
                  cpu_seconds(lambda: train_all(single, y))),
        "transform": (cpu_seconds(lambda: transform_all(trained_whole, whole)),
                      cpu_seconds(lambda: transform_all(trained_single, single))),
    }
    for call, (wide, narrow) in times.items():
        print(f"{call:>9} {wide:>12.3f} {narrow:>11.3f} {wide / narrow:>7.2f}")


if __name__ == "__main__":
    main()
