"""SupervisedBinner on a wide table against what a user would otherwise pick, same process.

100 numeric columns x 10^5 rows of a binary target, at most 16 bins per column and at least 5 %
of the rows per bin, fitted in one process by:
- SupervisedBinner with a trend: the exact merge of 20 pre-bins under monotonic_trend="auto"
  (the best of ascending, descending, peak and valley), optbinning's default;
- SupervisedBinner(solver="tree"), the greedy tree's leaves as the bins;
- a loop of scikit-learn DecisionTreeClassifier(max_leaf_nodes=16, min_samples_leaf=0.05), one
  per column (the cuts of the tree solver, no table, no missing bin);
- optbinning's BinningProcess(max_n_prebins=20, min_prebin_size=0.05, max_n_bins=16,
  min_bin_size=0.05), whose columns take its default trend "auto";
- toad's Combiner, method "dt" (its tree binning, no trend; its chi-merge is far slower);
- feature-engine's DecisionTreeDiscretiser with the one setting (max_leaf_nodes=16,
  min_samples_leaf=0.05) as its whole grid and the smallest cross-validation it accepts (cv=2).
The ratio that counts is the binner with a trend against the fastest library.

The peers live in their own environment (bench/requirements-peers.txt, see bench/README.md).
Ratios are ours / theirs (below 1: we are faster). Usage:
    python bench/bench_supervised_binner.py [n_rows] [n_columns]
"""

import os
import sys
import warnings

import numpy as np
import pandas as pd
from sklearn.tree import DecisionTreeClassifier

from orvex import SupervisedBinner
from timing import best_run, wall_and_cpu

MAX_BINS = 16
MIN_BIN_SHARE = 0.05
N_PREBINS = 20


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


def ours(X, y, n_jobs=None):
    return SupervisedBinner(max_n_bins=MAX_BINS, min_bin_size=MIN_BIN_SHARE,
                            max_n_prebins=N_PREBINS, min_prebin_size=MIN_BIN_SHARE,
                            monotonic_trend="auto", n_jobs=n_jobs).fit(X, y)


def ours_tree(X, y):
    return SupervisedBinner(solver="tree", max_n_bins=MAX_BINS,
                            min_bin_size=MIN_BIN_SHARE).fit(X, y)


def sklearn_loop(X, y):
    trees = {}
    for name in X.columns:
        tree = DecisionTreeClassifier(max_leaf_nodes=MAX_BINS, min_samples_leaf=MIN_BIN_SHARE)
        trees[name] = tree.fit(X[[name]].to_numpy(np.float32), y)
    return trees


def optbinning_process(X, y):
    from optbinning import BinningProcess

    return BinningProcess(list(X.columns), max_n_prebins=N_PREBINS,
                          min_prebin_size=MIN_BIN_SHARE, max_n_bins=MAX_BINS,
                          min_bin_size=MIN_BIN_SHARE).fit(X, y)


def toad_combiner(method):
    def run(X, y):
        import toad

        options = {"n_bins": MAX_BINS, "min_samples": MIN_BIN_SHARE}
        return toad.transform.Combiner().fit(X.assign(target=y), y="target", method=method,
                                             **options)
    return run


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
    ours_time, binner = timed("SupervisedBinner, auto trend", lambda: ours(X, y), 3)
    # Worker processes, one per core this process may use (the native training holds the
    # interpreter lock); CPU seconds are this process's only.
    cores = len(os.sched_getaffinity(0))
    jobs_time, _ = timed(f"SupervisedBinner, auto trend, n_jobs={cores}",
                         lambda: ours(X, y, cores), 3)
    tree_time, tree_binner = timed("SupervisedBinner(solver='tree')", lambda: ours_tree(X, y), 3)
    loop_time, trees = timed("DecisionTreeClassifier per column", lambda: sklearn_loop(X, y), 3)
    peers = {}
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        peers["optbinning BinningProcess"], process = timed(
            "optbinning BinningProcess", lambda: optbinning_process(X, y), 1)
        peers["toad Combiner dt"], _ = timed("toad Combiner dt",
                                             lambda: toad_combiner("dt")(X, y), 1)
        peers["feature-engine"], _ = timed("feature-engine DecisionTreeDiscretiser",
                                           lambda: feature_engine_discretiser(X, y), 1)
    fastest = min(peers, key=lambda name: peers[name][0])
    print("\nratios ours / theirs, wall and CPU:")
    rows = [("with a trend", ours_time, name, theirs) for name, theirs in peers.items()]
    rows += [("with a trend", ours_time, f"the fastest library ({fastest})", peers[fastest]),
             (f"n_jobs={cores}", jobs_time, f"the fastest library ({fastest})", peers[fastest]),
             ("solver='tree'", tree_time, "DecisionTreeClassifier loop", loop_time)]
    for ours_label, mine, label, theirs in rows:
        print(f"  {ours_label:<14} / {label:<36} {mine[0] / theirs[0]:7.4f} "
              f"{mine[1] / theirs[1]:7.4f}")
    print(f"solver='tree': same cuts as the DecisionTreeClassifier loop: "
          f"{same_cuts_as_trees(tree_binner, trees)}")
    theirs_iv = process.summary().set_index("name")["iv"].astype(float)
    mine_iv = pd.Series(binner.information_value_)[theirs_iv.index]
    print(f"information value, ours / optbinning's, both 'auto': median "
          f"{np.median(mine_iv / theirs_iv):.4f}, lowest {np.min(mine_iv / theirs_iv):.4f}")


if __name__ == "__main__":
    main()
