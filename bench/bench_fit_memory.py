"""Peak memory of a greedy fit: ClassificationOrvexTree.fit (unlimited or at most two branches a
node) against DecisionTreeClassifier.fit on the same float32 data, each in a fresh process. A process resets its high-water mark after the data
is made (/proc/self/clear_refs), so the figure is the memory fit adds on top of its inputs."""

import argparse
import pathlib
import subprocess
import sys
import time

import numpy as np

CASES = [  # (samples, features, max_depth, max_branches)
    (300_000, 20, 8, None),
    (300_000, 20, None, None),
    (1_000_000, 20, 8, None),
    (1_000_000, 20, None, None),
    (1_000_000, 20, 6, 2),
    (1_000_000, 20, 8, 2),
]


def limit_of(text):
    return None if text == "None" else int(text)


def status_kib(field):
    for line in pathlib.Path("/proc/self/status").read_text().splitlines():
        if line.startswith(field + ":"):
            return int(line.split()[1])
    raise RuntimeError(f"no {field} in /proc/self/status")


def make_data(n, features):
    """Two classes that depend on three features through an interaction, plus label noise."""
    rng = np.random.default_rng(7)
    X = rng.normal(size=(n, features)).astype(np.float32)
    score = X[:, 0] + X[:, 1] * X[:, 2] + rng.normal(scale=0.5, size=n)
    return X, (score > 0).astype(np.int64)


def fit_peak_kib(library, n, features, max_depth, max_branches):
    """Peak resident memory a fit adds and the process's peak during fit, in KiB, and its seconds."""
    if library == "ours":
        import OrvexTrees
        model = OrvexTrees.ClassificationOrvexTree("gini", max_depth=max_depth,
                                                   max_branches=max_branches)
    else:
        from sklearn.tree import DecisionTreeClassifier
        model = DecisionTreeClassifier(criterion="gini", max_depth=max_depth, random_state=0)
    X, y = make_data(n, features)
    pathlib.Path("/proc/self/clear_refs").write_text("5")  # high-water mark := current RSS
    before = status_kib("VmRSS")
    start = time.perf_counter()
    model.fit(X, y)
    seconds = time.perf_counter() - start
    peak = status_kib("VmHWM")
    return peak - before, peak, seconds


def measure(library, n, features, max_depth, max_branches):
    """Runs one fit in a fresh interpreter; returns its extra and total peaks in MiB, and seconds."""
    out = subprocess.run(
        [sys.executable, __file__, "--child", library, str(n), str(features), str(max_depth),
         str(max_branches)],
        check=True, capture_output=True, text=True)
    extra, total, seconds = out.stdout.split()[-3:]
    return int(extra) / 1024, int(total) / 1024, float(seconds)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--child", nargs=5, metavar=("LIBRARY", "N", "F", "DEPTH", "BRANCHES"))
    parser.add_argument("--case", nargs=4, metavar=("N", "F", "DEPTH", "BRANCHES"),
                        help="measure this case only (DEPTH and BRANCHES an integer or None)")
    args = parser.parse_args()
    if args.child:
        library, n, features, depth, branches = args.child
        print(*fit_peak_kib(library, int(n), int(features), limit_of(depth), limit_of(branches)))
        return
    cases = CASES
    if args.case:
        n, features, depth, branches = args.case
        cases = [(int(n), int(features), limit_of(depth), limit_of(branches))]
    print("| samples × features | max_depth | max_branches | X [MiB] | extra peak: ours [MiB] "
          "| × X | scikit-learn [MiB] | ratio | process peak: ours [MiB] | scikit-learn [MiB] | ratio "
          "| fit: ours [s] | scikit-learn [s] |")
    print("|---|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for n, features, max_depth, max_branches in cases:
        x_mib = n * features * 4 / 2**20
        ours, ours_total, ours_seconds = measure("ours", n, features, max_depth, max_branches)
        theirs, theirs_total, theirs_seconds = measure("sklearn", n, features, max_depth, None)
        print(f"| {n:,} × {features} | {max_depth} | {max_branches} | {x_mib:.1f} | {ours:.1f} "
              f"| {ours / x_mib:.2f} "
              f"| {theirs:.1f} | {ours / theirs:.2f} | {ours_total:.0f} | {theirs_total:.0f} "
              f"| {ours_total / theirs_total:.2f} | {ours_seconds:.1f} | {theirs_seconds:.1f} |",
              flush=True)


if __name__ == "__main__":
    main()
