"""Fit time of OrvexTreeClassifier at its defaults against scikit-learn's DecisionTreeClassifier and
LightGBM's single tree, on 20 float32 features with a noisy interaction target
(bench_fit_memory.make_data), as ratios to scikit-learn's time measured in the same run.

Columns: our default fit (growth and 3 refinement sweeps; the exact search and the restarts apply
only up to 10^5 entries of X, so not here), the same with n_sweeps=0 (greedy growth alone), the
default with n_jobs=-1, and LightGBM's LGBMClassifier(n_estimators=1, num_leaves=2**d,
max_depth=d), whose histogram method places cuts among at most 255 bins per feature: an
approximate search where ours and scikit-learn's are exact. Every fit runs on one thread except
the n_jobs=-1 column. A second table gives the speed-up of the default fit at n_jobs 1, 2, 4, ...
up to the cores this process may run on. Best of 3 fits (1 at 10^6 rows). In the bench
environment (bench/README.md, "Fit time at the defaults"):

    taskset -c CORES .venv-bench/bin/python bench/fit_speed.py [--quick]
"""

from __future__ import annotations

import os

os.environ.setdefault("OMP_NUM_THREADS", "1")

import argparse
import platform
import sys
from pathlib import Path

import joblib
import lightgbm
import sklearn
from sklearn.tree import DecisionTreeClassifier

from orvex import OrvexTreeClassifier

sys.path.insert(0, str(Path(__file__).resolve().parent))
from bench_fit_memory import make_data  # noqa: E402
from timing import best_seconds  # noqa: E402

FEATURES = 20
ROWS = (10**4, 10**5, 10**6)
DEPTHS = (4, 6, 8)
QUICK_ROWS = (10**4,)
QUICK_DEPTHS = (4, 6)


def lightgbm_tree(depth: int) -> lightgbm.LGBMClassifier:
    """One tree of at most 2**depth leaves and the given depth; leaves of a single sample may
    form, as in the exact trees."""
    return lightgbm.LGBMClassifier(n_estimators=1, num_leaves=2**depth, max_depth=depth,
                                   min_child_samples=1, min_child_weight=0.0, subsample=1.0,
                                   colsample_bytree=1.0, n_jobs=1, verbose=-1)


def thread_counts(cores: int) -> list[int]:
    """1, 2, 4, ... below the core count, then the core count."""
    counts = [1]
    while counts[-1] * 2 < cores:
        counts.append(counts[-1] * 2)
    return counts + [cores] if cores > 1 else counts


def measure(rows: int, depth: int, cores: int) -> dict[str, float]:
    X, y = make_data(rows, FEATURES)
    repeats = 1 if rows >= 10**6 else 3
    seconds = {
        "sklearn": best_seconds(lambda: DecisionTreeClassifier(max_depth=depth).fit(X, y),
                                repeats),
        "greedy": best_seconds(lambda: OrvexTreeClassifier(max_depth=depth, n_sweeps=0).fit(X, y),
                               repeats),
        "lightgbm": best_seconds(lambda: lightgbm_tree(depth).fit(X, y), repeats),
    }
    for n_jobs in thread_counts(cores):
        seconds[f"n_jobs={n_jobs}"] = best_seconds(
            lambda: OrvexTreeClassifier(max_depth=depth, n_jobs=n_jobs).fit(X, y), repeats)
    return seconds


def machine() -> str:
    model = next((line.split(":", 1)[1].strip()
                  for line in Path("/proc/cpuinfo").read_text().splitlines()
                  if line.startswith("model name")), platform.processor())
    return (f"{model}, {joblib.cpu_count()} cores for this process; Python "
            f"{platform.python_version()}, scikit-learn {sklearn.__version__}, LightGBM "
            f"{lightgbm.__version__}")


def print_tables(results: dict[tuple[int, int], dict[str, float]], cores: int) -> None:
    print("| rows | max_depth | scikit-learn [s] | ours, defaults | ours, n_sweeps=0 "
          f"| ours, n_jobs=-1 ({cores} threads) | LightGBM, one tree (approximate) |")
    print("|---:|---:|---:|---:|---:|---:|---:|")
    for (rows, depth), seconds in results.items():
        base = seconds["sklearn"]
        ratios = [seconds[key] / base for key in
                  ("n_jobs=1", "greedy", f"n_jobs={cores}", "lightgbm")]
        print(f"| {rows:,} | {depth} | {base:.3f} | "
              + " | ".join(f"{ratio:.2f}×" for ratio in ratios) + " |")
    counts = thread_counts(cores)
    print()
    print("| rows | max_depth | ours, n_jobs=1 [s] | "
          + " | ".join(f"speed-up at n_jobs={n}" for n in counts[1:]) + " |")
    print("|---:|---:|---:|" + "---:|" * (len(counts) - 1))
    for (rows, depth), seconds in results.items():
        one = seconds["n_jobs=1"]
        print(f"| {rows:,} | {depth} | {one:.3f} | "
              + " | ".join(f"{one / seconds[f'n_jobs={n}']:.2f}×" for n in counts[1:]) + " |")


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--quick", action="store_true",
                        help=f"only {QUICK_ROWS} rows at depths {QUICK_DEPTHS}")
    args = parser.parse_args()
    rows_list, depths = (QUICK_ROWS, QUICK_DEPTHS) if args.quick else (ROWS, DEPTHS)
    cores = joblib.cpu_count()
    print(machine())
    print()
    results = {}
    for rows in rows_list:
        for depth in depths:
            results[rows, depth] = measure(rows, depth, cores)
            print(f"measured {rows} rows, depth {depth}", file=sys.stderr, flush=True)
    print_tables(results, cores)


if __name__ == "__main__":
    main()
