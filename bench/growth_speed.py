"""Time of greedy growth: ClassificationOrvexTree.fit (max_branches=2, the native fit alone)
against DecisionTreeClassifier.fit with the same depth and criterion, and LightGBM's single tree
(its histogram method: approximate, where both others are exact), on float32 data of 20 normal
features and two noisy classes that depend on an interaction. Fresh data per case, one thread
each, best of --repeats runs; the ratios are to scikit-learn's time (below 1: faster). With
--threads it times our fit at n_threads = 1, 2, 3 on the largest row count instead.

    .venv-bench/bin/python bench/growth_speed.py [--rows 10000 100000] [--depths 6 8] [--threads]
"""

import os

os.environ.setdefault("OMP_NUM_THREADS", "1")

import argparse

import numpy as np
import OrvexTrees
from sklearn.tree import DecisionTreeClassifier

from fit_speed import lightgbm_tree
from timing import best_seconds

FEATURES = 20


def make_data(n, seed):
    rng = np.random.default_rng(seed)
    X = rng.normal(size=(n, FEATURES)).astype(np.float32)
    score = X[:, 0] + X[:, 1] * X[:, 2] + rng.normal(scale=0.5, size=n)
    return X, (score > 0).astype(np.int64)


def ours(X, y, depth, n_threads=1):
    tree = OrvexTrees.ClassificationOrvexTree("gini", max_depth=depth, max_branches=2)
    return lambda: tree.fit(X, y, n_threads=n_threads)


def scikit_learn(X, y, depth):
    tree = DecisionTreeClassifier(criterion="gini", max_depth=depth, random_state=0)
    return lambda: tree.fit(X, y)


def growth_table(rows, depths, repeats):
    print("| rows | max_depth | ours [s] | scikit-learn [s] | ratio | LightGBM, one tree [s] "
          "| ratio (approximate) |")
    print("|---:|---:|---:|---:|---:|---:|---:|")
    for n in rows:
        for depth in depths:
            X, y = make_data(n, seed=n + depth)
            mine = best_seconds(ours(X, y, depth), repeats)
            theirs = best_seconds(scikit_learn(X, y, depth), repeats)
            histogram = best_seconds(lambda: lightgbm_tree(depth).fit(X, y), repeats)
            print(f"| {n:,} | {depth} | {mine:.3f} | {theirs:.3f} | {mine / theirs:.2f} "
                  f"| {histogram:.3f} | {histogram / theirs:.2f} |", flush=True)


def thread_table(n, depths, repeats):
    print("| rows | max_depth | n_threads | ours [s] | speed-up |")
    print("|---:|---:|---:|---:|---:|")
    for depth in depths:
        X, y = make_data(n, seed=n + depth)
        single = None
        for n_threads in (1, 2, 3):
            seconds = best_seconds(ours(X, y, depth, n_threads), repeats)
            single = single or seconds
            print(f"| {n:,} | {depth} | {n_threads} | {seconds:.3f} | {single / seconds:.2f} |",
                  flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, nargs="+", default=[10_000, 100_000, 1_000_000])
    parser.add_argument("--depths", type=int, nargs="+", default=[4, 6, 8])
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--threads", action="store_true",
                        help="time n_threads = 1, 2, 3 at the largest row count instead")
    args = parser.parse_args()
    if args.threads:
        thread_table(max(args.rows), args.depths, args.repeats)
    else:
        growth_table(args.rows, args.depths, args.repeats)


if __name__ == "__main__":
    main()
