"""The optimal merge of fine bins (orvex.binning.optimal.optimal_cuts): its time on 100 and 300
fine bins with and without trends, and its information value against optbinning's
OptimalBinning on the same pre-bins of breast cancer's 30 columns, same process.

optbinning lives in the benchmark environment (bench/README.md); without it only the times are
printed. Ratios are ours / optbinning's (below 1: we are faster). Usage:
    python bench/optimal_binning.py
"""

import time
import warnings

import numpy as np
from sklearn.datasets import load_breast_cancer

from orvex.binning.optimal import optimal_cuts
from timing import best_run

REPEATS = 3
N_PREBINS = 20
TIMED_SETTINGS = {
    "no trend": {},
    "max_n_bins=10": {"max_n_bins": 10},
    "ascending": {"monotonic_trend": "ascending"},
    "peak": {"monotonic_trend": "peak"},
    "auto": {"monotonic_trend": "auto"},
    "min_bin_size=0.05, max_pvalue=0.05": {"min_bin_size": 0.05, "max_pvalue": 0.05},
    "concave": {"monotonic_trend": "concave"},
}
# Settings both libraries solve exactly. optbinning's "auto_asc_desc" picks the direction by its
# own rule, so it is given each direction in turn and the better kept; ours runs "auto_asc_desc".
COMPARED_SETTINGS = {
    "max_n_bins=5": {"max_n_bins": 5},
    "ascending or descending": {"monotonic_trend": ("ascending", "descending")},
    "ascending or descending, max_n_bins=6, min_bin_size=0.05": {
        "monotonic_trend": ("ascending", "descending"), "max_n_bins": 6, "min_bin_size": 0.05},
}

def synthetic_fine_bins(n, seed=0):
    """n fine bins of a logistic event rate with binomial noise, 20-60 samples each."""
    rng = np.random.default_rng(seed)
    rate = 1 / (1 + np.exp(-np.linspace(-2, 2, n)))
    totals = rng.integers(20, 61, n)
    events = rng.binomial(totals, rate)
    return np.c_[totals - events, events].astype(np.float64)


def print_times():
    print("| setting | 100 fine bins [ms] | bins | 300 fine bins [ms] | bins |")
    print("|---|---:|---:|---:|---:|")
    for label, options in TIMED_SETTINGS.items():
        row = [label]
        for n in (100, 300):
            seconds, result = best_run(
                lambda: optimal_cuts(synthetic_fine_bins(n), **options), REPEATS)
            row += [f"{seconds * 1e3:.1f}", str(len(result.cuts) + 1)]
        print("| " + " | ".join(row) + " |")


def prebins(x, y):
    """Quantile splits of x (values < split go left, as optbinning's user splits), with every
    fine bin holding both classes: a pure fine bin loses the split on its right (the last one
    its left), so both libraries see the same grid."""
    splits = list(np.unique(np.quantile(x, np.linspace(0, 1, N_PREBINS + 1)[1:-1])))
    while True:
        fine = np.searchsorted(splits, x, side="right")
        events = np.bincount(fine, weights=y, minlength=len(splits) + 1)
        totals = np.bincount(fine, minlength=len(splits) + 1)
        pure = np.flatnonzero((events == 0) | (events == totals))
        if len(pure) == 0 or not splits:
            return np.array(splits), np.c_[totals - events, events]
        del splits[min(pure[0], len(splits) - 1)]


def ours(statistics, options):
    trend = "auto_asc_desc" if "monotonic_trend" in options else None
    rest = {k: v for k, v in options.items() if k != "monotonic_trend"}
    return optimal_cuts(statistics, monotonic_trend=trend, **rest).objective


def theirs(OptimalBinning, x, y, splits, options):
    trends = options.get("monotonic_trend", (None,))
    rest = {k: v for k, v in options.items() if k != "monotonic_trend"}
    best = -np.inf
    for trend in trends:
        model = OptimalBinning(dtype="numerical", solver="mip", user_splits=splits,
                               monotonic_trend=trend, **rest)
        model.fit(x, y)
        table = model.binning_table
        table.build()
        best = max(best, table.iv)
    return best


def print_comparison():
    try:
        from optbinning import OptimalBinning
    except ImportError:
        print("optbinning is not installed: no comparison")
        return
    X, y = load_breast_cancer(return_X_y=True)
    grids = [prebins(X[:, j], y) for j in range(X.shape[1])]
    print("| setting | columns equal within 1e-9 | largest IV difference | "
          "ours [ms] | optbinning [ms] | ratio |")
    print("|---|---:|---:|---:|---:|---:|")
    for label, options in COMPARED_SETTINGS.items():
        our_time, our_iv = best_run(lambda: [ours(stats, options) for _, stats in grids], REPEATS)
        start = time.perf_counter()
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            their_iv = [theirs(OptimalBinning, X[:, j], y, grids[j][0], options)
                        for j in range(X.shape[1])]
        their_time = time.perf_counter() - start
        gaps = np.abs(np.array(our_iv) - np.array(their_iv))
        print(f"| {label} | {int(np.sum(gaps <= 1e-9))} / {len(gaps)} | {gaps.max():.2e} | "
              f"{our_time * 1e3:.1f} | {their_time * 1e3:.0f} | {our_time / their_time:.4f} |")


if __name__ == "__main__":
    print_times()
    print()
    print_comparison()
