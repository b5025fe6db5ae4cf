"""Peak memory and time of one Rebranch sweep (n_runs=1) on the two tree shapes that are hardest
on a refinement, each case in a fresh process, with the greedy fit's time beside it:

- wide: a ClassificationOrvexTree grown with max_branches=None on make_classification data with
  10% flipped labels, whose root has a child for every few samples;
- wide regression: a RegressionOrvexTree grown with max_branches=None on make_regression data
  with noise, whose root has a leaf child for every few samples, each with its own value;
- chain: alternating labels on one feature with max_branches=2 and no depth limit, a binary chain
  about as deep as there are samples.

The child resets its high-water mark after the fit (/proc/self/clear_refs), so the peak is what
the sweep adds on top of the data and the tree. It runs under an address-space cap (--cap-gib),
so that a sweep that does not fit ends in MemoryError instead of the kernel's out-of-memory
killer. --rebranch DIR imports the Rebranch module from a build directory, for figures of
another build in the same run.
Usage: python bench/refinement_memory.py [--case wide-regression 5000] [--cap-gib 8]
       [--rebranch DIR]
"""

import argparse
import pathlib
import resource
import subprocess
import sys
import time

import numpy as np

from bench_fit_memory import status_kib

CASES = [("wide", 2_000), ("wide", 5_000), ("wide", 20_000),
         ("wide-regression", 5_000), ("wide-regression", 20_000), ("wide-regression", 100_000),
         ("chain", 1_000), ("chain", 2_000), ("chain", 4_000), ("chain", 8_000)]


def make_case(shape, n):
    """Data and an unfitted tree of the case."""
    import OrvexTrees
    if shape == "wide":
        from sklearn.datasets import make_classification
        X, y = make_classification(n, 20, flip_y=0.1, random_state=0)
        tree = OrvexTrees.ClassificationOrvexTree("gini", max_branches=None)
    elif shape == "wide-regression":
        from sklearn.datasets import make_regression
        X, y = make_regression(n, 10, noise=10.0, random_state=0)
        return X.astype(np.float32), y.astype(np.float32), OrvexTrees.RegressionOrvexTree(
            "squared_error", max_branches=None)
    else:
        X = np.arange(n).reshape(-1, 1)
        y = np.arange(n) % 2
        tree = OrvexTrees.ClassificationOrvexTree("gini", max_branches=2)
    return X.astype(np.float32), y.astype(np.uint64), tree


def run_case(shape, n):
    """Fit seconds, root children, sweep seconds (or MemoryError) and the sweep's extra peak."""
    import Rebranch
    X, y, tree = make_case(shape, n)
    start = time.perf_counter()
    tree.fit(X, y)
    fit = time.perf_counter() - start
    nodes = tree.nodes
    children = len(nodes[tree.root]["children"])
    pathlib.Path("/proc/self/clear_refs").write_text("5")  # high-water mark := current RSS
    before = status_kib("VmRSS")
    start = time.perf_counter()
    try:
        Rebranch.Rebranch(tree, X, y, n_runs=1)
        sweep = f"{time.perf_counter() - start:.3f}"
    except MemoryError:
        sweep = "MemoryError"
    return fit, children, len(nodes), sweep, (status_kib("VmHWM") - before) / 1024


def measure(shape, n, cap_gib, rebranch_dir):
    command = [sys.executable, __file__, "--child", shape, str(n), "--cap-gib", str(cap_gib)]
    if rebranch_dir:
        command += ["--rebranch", rebranch_dir]
    out = subprocess.run(command, check=True, capture_output=True, text=True)
    fit, children, nodes, sweep, peak = out.stdout.split()[-5:]
    return float(fit), int(children), int(nodes), sweep, float(peak)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--child", nargs=2, metavar=("SHAPE", "N"), help=argparse.SUPPRESS)
    parser.add_argument("--case", nargs=2, metavar=("SHAPE", "N"),
                        help="wide, wide-regression or chain, rows")
    parser.add_argument("--cap-gib", type=float, default=8.0, help="address-space cap")
    parser.add_argument("--rebranch", metavar="DIR", help="import Rebranch from DIR")
    args = parser.parse_args()
    if args.child:
        cap = int(args.cap_gib * 2**30)
        resource.setrlimit(resource.RLIMIT_AS, (cap, cap))
        if args.rebranch:
            sys.path.insert(0, args.rebranch)
        shape, n = args.child
        print(*run_case(shape, int(n)))
        return
    cases = [(args.case[0], int(args.case[1]))] if args.case else CASES
    print("| tree | rows | nodes | root children | greedy fit [s] | one sweep [s] "
          "| sweep / fit | sweep's extra peak [MiB] |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    for shape, n in cases:
        fit, children, nodes, sweep, peak = measure(shape, n, args.cap_gib, args.rebranch)
        ratio = f"{float(sweep) / fit:.1f}" if sweep != "MemoryError" else "–"
        print(f"| {shape} | {n:,} | {nodes:,} | {children:,} | {fit:.3f} | {sweep} | {ratio} "
              f"| {peak:.0f} |", flush=True)


if __name__ == "__main__":
    main()
