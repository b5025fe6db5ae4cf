"""SupervisedBinner on a wide table against what a user would otherwise pick, same process.

100 numeric columns x 10^5 rows of a binary target, at most 16 bins per column and at least 5 %
of the rows per bin, fitted in one process by:
- SupervisedBinner(max_bins=16, min_bin_size=0.05, min_gain=0);
- a loop of scikit-learn DecisionTreeClassifier(max_leaf_nodes=16, min_samples_leaf=0.05), one
  per column (the same cuts, no table, no missing bin);
- optbinning's BinningProcess(max_n_prebins=16, min_prebin_size=0.05, max_n_bins=16);
- feature-engine's DecisionTreeDiscretiser with the one setting (max_leaf_nodes=16,
  min_samples_leaf=0.05) as its whole grid and the smallest cross-validation it accepts (cv=2).

The peers live in their own environment (bench/requirements-peers.txt, see bench/README.md).
Ratios are ours / theirs (below 1: we are faster). Usage:
    python bench/bench_supervised_binner.py [n_rows] [n_columns]
"""

import sys
import warnings

import numpy as np
import pandas as pd
from sklearn.tree import DecisionTreeClassifier

from orvex import SupervisedBinner
from timing import best_run, wall_and_cpu

MAX_BINS = 16
MIN_BIN_SHARE = 0.05


def table(n_rows, n_columns, seed=0):
    """Columns of different shapes; the target depends on a third of them through noise."""
    rng = np.random.default_rng(seed)
    X = rng.normal(size=(n_rows, n_columns))
    X[:, 1::3] = np.exp(X[:, 1::3])  # skewed
    X[:, 2::3] = np.round(X[:, 2::3] * 3)  # few distinct values
    score = X[:, ::3] @ rng.normal(size=X[:, ::3].shape[1]) / np.sqrt(n_columns)
    y = (score + rng.logistic(size=n_rows) > 0).astype(int)
    return pd.DataFrame(X, columns=[f"f{j}" for j in range(n_columns)]), y


def timed(label, run, repeats):
    """Best wall-clock and CPU seconds of this process (the second is steadier on a shared
    machine; every contender here computes in one thread, so the two agree when it is idle)."""
    seconds, result = best_run(run, repeats, clock=wall_and_cpu)
    print(f"  {label:<40} {seconds[0]:9.3f} s wall {seconds[1]:9.3f} s CPU", flush=True)
    return seconds, result


def ours(X, y):
    return SupervisedBinner(max_bins=MAX_BINS, min_bin_size=MIN_BIN_SHARE, min_gain=0.0).fit(X, y)


def sklearn_loop(X, y):
    trees = {}
    for name in X.columns:
        tree = DecisionTreeClassifier(max_leaf_nodes=MAX_BINS, min_samples_leaf=MIN_BIN_SHARE)
        trees[name] = tree.fit(X[[name]].to_numpy(np.float32), y)
    return trees


def optbinning_process(X, y):
    from optbinning import BinningProcess

    return BinningProcess(list(X.columns), max_n_prebins=MAX_BINS,
                          min_prebin_size=MIN_BIN_SHARE, max_n_bins=MAX_BINS).fit(X, y)


def feature_engine_discretiser(X, y):
    from feature_engine.discretisation import DecisionTreeDiscretiser

    grid = {"max_leaf_nodes": [MAX_BINS], "min_samples_leaf": [MIN_BIN_SHARE]}
    return DecisionTreeDiscretiser(cv=2, scoring="roc_auc", regression=False,
                                   param_grid=grid, random_state=0).fit(X, y)


def same_cuts_as_trees(binner, trees):
    for name, tree in trees.items():
        cuts = np.sort(tree.tree_.threshold[tree.tree_.feature >= 0])
        if not np.array_equal(binner.bin_edges_[name], cuts):
            return False
    return True


def main():
    n_rows = int(sys.argv[1]) if len(sys.argv) > 1 else 10**5
    n_columns = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    X, y = table(n_rows, n_columns)
    print(f"{n_columns} columns x {n_rows} rows, binary target, <= {MAX_BINS} bins, "
          f">= {MIN_BIN_SHARE:.0%} per bin; best of runs, one process")
    ours_time, binner = timed("SupervisedBinner", lambda: ours(X, y), 3)
    tree_time, trees = timed("DecisionTreeClassifier per column", lambda: sklearn_loop(X, y), 3)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        opt_time, process = timed("optbinning BinningProcess", lambda: optbinning_process(X, y), 1)
        fe_time, _ = timed("feature-engine DecisionTreeDiscretiser",
                           lambda: feature_engine_discretiser(X, y), 1)
    print("\nratios ours / theirs, wall and CPU:")
    for label, theirs in (("DecisionTreeClassifier loop", tree_time), ("optbinning", opt_time),
                          ("feature-engine", fe_time),
                          ("the faster library", np.minimum(opt_time, fe_time))):
        print(f"  {label:<28} {ours_time[0] / theirs[0]:7.4f} {ours_time[1] / theirs[1]:7.4f}")
    print(f"same cuts as the DecisionTreeClassifier loop: {same_cuts_as_trees(binner, trees)}")
    theirs = process.summary().set_index("name")["iv"].astype(float)
    mine = pd.Series(binner.information_value_)[theirs.index]
    print(f"information value, ours vs optbinning: correlation "
          f"{np.corrcoef(mine, theirs)[0, 1]:.3f} over the columns")


if __name__ == "__main__":
    main()
