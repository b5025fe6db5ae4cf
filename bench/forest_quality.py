"""How well our forests of refined trees generalise on the real-data suite of tree_quality.py,
against scikit-learn's random forests and extra trees of equal tree count and LightGBM at its
defaults; and how long they take to fit at the same n_jobs.

The sets, their preprocessing and their five 75/25 splits are tree_quality.py's. Every forest is
fitted once per split with the most trees (100); the smaller forests are its first trees, which is
the forest of that many trees for ours and scikit-learn's alike (both draw the trees' seeds in
order from one generator). Fit times are measured again at every --jobs value. Run it in the
bench environment (bench/README.md, "Forests"):

    .venv-bench/bin/python bench/forest_quality.py [--quick] [--jobs 1 2] [--sets iris,wine]
        [--csv results.csv] [--scaling]
"""

from __future__ import annotations

import argparse
import copy
import time
import warnings
from collections.abc import Callable
from dataclasses import dataclass
from typing import Any

import numpy as np
import pandas as pd
from sklearn.base import BaseEstimator
from sklearn.ensemble import (
    ExtraTreesClassifier,
    ExtraTreesRegressor,
    RandomForestClassifier,
    RandomForestRegressor,
)
from tree_quality import (
    CLASSIFICATION,
    DATA_SETS,
    N_SPLITS,
    QUICK_SETS,
    TIE,
    DataSet,
    markdown,
    prepare,
    score,
    split,
)

from orvex import OrvexForestClassifier, OrvexForestRegressor

DEPTHS = (4, 6, 8)
TREE_COUNTS = (1, 5, 10, 30, 100)  # the accuracy-against-trees table; the report uses 30, 100
REPORTED_COUNTS = (30, 100)
LARGEST = max(TREE_COUNTS)


@dataclass(frozen=True)
class Forest:
    """A forest model: what it is built from and the depth it is given (None: unlimited)."""

    make: Callable[[str, int | None, int], BaseEstimator]
    depth: int | None
    truncatable: bool = True  # its first k trees are its forest of k trees


def ours(task: str, depth: int | None, n_jobs: int) -> BaseEstimator:
    Model = OrvexForestClassifier if task == CLASSIFICATION else OrvexForestRegressor
    return Model(n_estimators=LARGEST, max_depth=depth, random_state=0, n_jobs=n_jobs)


def random_forest(task: str, depth: int | None, n_jobs: int) -> BaseEstimator:
    Model = RandomForestClassifier if task == CLASSIFICATION else RandomForestRegressor
    return Model(n_estimators=LARGEST, max_depth=depth, random_state=0, n_jobs=n_jobs)


def extra_trees(task: str, depth: int | None, n_jobs: int) -> BaseEstimator:
    Model = ExtraTreesClassifier if task == CLASSIFICATION else ExtraTreesRegressor
    return Model(n_estimators=LARGEST, max_depth=depth, random_state=0, n_jobs=n_jobs)


def lightgbm(task: str, depth: int | None, n_jobs: int) -> BaseEstimator:
    from lightgbm import LGBMClassifier, LGBMRegressor
    Booster = LGBMClassifier if task == CLASSIFICATION else LGBMRegressor
    return Booster(random_state=0, n_jobs=n_jobs, verbose=-1)


def forests(with_lightgbm: bool) -> dict[str, Forest]:
    models = {f"ours_d{depth}": Forest(ours, depth) for depth in DEPTHS}
    for name, make in (("random_forest", random_forest), ("extra_trees", extra_trees)):
        models[name] = Forest(make, None)
        models.update({f"{name}_d{depth}": Forest(make, depth) for depth in DEPTHS})
    if with_lightgbm:
        models["lightgbm"] = Forest(lightgbm, None, truncatable=False)
    return models


def lightgbm_importable() -> bool:
    try:
        import lightgbm  # noqa: F401
    except Exception as error:  # a peer may fail on import with any error
        print(f"skipped lightgbm ({type(error).__name__}: {error})")
        return False
    return True


# --- Measures ------------------------------------------------------------------------------------

def first_trees(model: BaseEstimator, count: int) -> BaseEstimator:
    """The forest of the model's first `count` trees (its `estimators_` and what goes with it)."""
    smaller = copy.copy(model)
    smaller.estimators_ = model.estimators_[:count]
    return smaller


def leaves(model: BaseEstimator) -> int:
    if isinstance(model, (OrvexForestClassifier, OrvexForestRegressor)):
        return sum(tree.get_n_leaves() for tree in model.estimators_)
    if hasattr(model, "booster_"):
        return sum(tree["num_leaves"] for tree in model.booster_.dump_model()["tree_info"])
    return sum(tree.tree_.n_leaves for tree in model.estimators_)


def timed_fit(model: BaseEstimator, X: np.ndarray, y: np.ndarray) -> float:
    start = time.perf_counter()
    model.fit(X, y)
    return time.perf_counter() - start


def evaluate(data_set: DataSet, seed: int, models: dict[str, Forest],
             jobs: list[int]) -> list[dict[str, Any]]:
    """Test scores and leaves of every model and tree count on one split, fitted at the first
    n_jobs; then fit times at every n_jobs."""
    X, y = prepare(data_set)
    train, test = split(y, data_set.task, seed)
    rows = []
    for name, forest in models.items():
        fit_seconds = {}
        for n_jobs in jobs:
            model = forest.make(data_set.task, forest.depth, n_jobs)
            fit_seconds[n_jobs] = timed_fit(model, X[train], y[train])
        counts = TREE_COUNTS if forest.truncatable else (LARGEST,)
        for count in counts:
            smaller = first_trees(model, count) if forest.truncatable else model
            rows.append({
                "task": data_set.task, "set": data_set.name, "split": seed, "model": name,
                "trees": count, "test_score": score(data_set.task, y[test],
                                                    smaller.predict(X[test])),
                "leaves": leaves(smaller) if forest.truncatable else leaves(model),
                **{f"fit_seconds_jobs{n}": seconds if count == LARGEST else np.nan
                   for n, seconds in fit_seconds.items()},
            })
    return rows


# --- Tables --------------------------------------------------------------------------------------

def per_set(results: pd.DataFrame) -> pd.DataFrame:
    measures = [c for c in results.columns if c in ("test_score", "leaves")
                or c.startswith("fit_seconds")]
    return results.groupby(["task", "set", "model", "trees"], sort=False)[measures].mean()


def mean_table(means: pd.DataFrame, measure: str, trees: tuple[int, ...]) -> pd.DataFrame:
    """Mean over the sets of one measure, a row per (task, model), a column per tree count."""
    chosen = means[means.index.get_level_values("trees").isin(trees)]
    table = chosen[measure].groupby(["task", "model", "trees"], sort=False).mean()
    return table.unstack("trees")


def win_tie_loss(means: pd.DataFrame, count: int) -> pd.DataFrame:
    """Our forest of each depth against the random forest of the same depth and of unlimited
    depth, at `count` trees: sets won, tied (within TIE) and lost."""
    scores = means["test_score"].xs(count, level="trees").unstack("model")
    cells = []
    for depth in DEPTHS:
        for reference in (f"random_forest_d{depth}", "random_forest"):
            difference = (scores[f"ours_d{depth}"] - scores[reference]).dropna()
            verdict = np.sign(difference.where(difference.abs() > TIE, 0.0))
            for task, group in verdict.groupby(level="task"):
                cells.append({"task": task, "ours": f"ours_d{depth}", "against": reference,
                              "w-t-l": f"{(group > 0).sum()}-{(group == 0).sum()}-"
                                       f"{(group < 0).sum()}"})
    return pd.DataFrame(cells).set_index(["task", "ours", "against"])


def fit_times(means: pd.DataFrame, jobs: list[int]) -> pd.DataFrame:
    """Mean fit seconds of the 100-tree forests over the sets, a column per n_jobs."""
    chosen = means.xs(LARGEST, level="trees")
    columns = [f"fit_seconds_jobs{n}" for n in jobs]
    table = chosen[columns].groupby(["task", "model"], sort=False).mean()
    table.columns = [f"n_jobs={n}" for n in jobs]
    return table


def report(results: pd.DataFrame, jobs: list[int]) -> None:
    means = per_set(results)
    print("\n## Mean test score (accuracy; R² for regression) over sets, by tree count\n")
    print(markdown(mean_table(means, "test_score", TREE_COUNTS)))
    print("\n## Win-tie-loss of our forest against the random forest\n")
    for count in REPORTED_COUNTS:
        print(f"\n{count} trees\n")
        print(markdown(win_tie_loss(means, count)))
    print("\n## Mean total leaves over sets\n")
    print(markdown(mean_table(means, "leaves", REPORTED_COUNTS), digits=0))
    print(f"\n## Mean fit seconds of {LARGEST} trees\n")
    print(markdown(fit_times(means, jobs), digits=3))


# --- Scaling -------------------------------------------------------------------------------------

SCALING_SHAPE = (20_000, 20)  # rows, features: large enough that the trees' native work dominates
SCALING_TREES = 30


def scaling(jobs: list[int]) -> pd.DataFrame:
    """Fit seconds and speed-up over the first n_jobs of our classifier and scikit-learn's
    random forest (both of depth 8, SCALING_TREES trees) on one synthetic set."""
    rng = np.random.default_rng(0)
    X = rng.normal(size=SCALING_SHAPE).astype(np.float32)
    y = (X[:, 0] + X[:, 1] * X[:, 2] + rng.logistic(size=len(X)) > 0).astype(int)
    makes = {"ours_d8": lambda n: OrvexForestClassifier(
                 n_estimators=SCALING_TREES, max_depth=8, random_state=0, n_jobs=n),
             "random_forest_d8": lambda n: RandomForestClassifier(
                 n_estimators=SCALING_TREES, max_depth=8, random_state=0, n_jobs=n)}
    rows = [{"model": name, "n_jobs": n, "fit_seconds": timed_fit(make(n), X, y)}
            for name, make in makes.items() for n in jobs]
    table = pd.DataFrame(rows).set_index(["model", "n_jobs"])
    first = table.groupby(level="model")["fit_seconds"].transform("first")
    table["speed_up"] = first / table["fit_seconds"]
    return table


# --- Command line --------------------------------------------------------------------------------

def parse_arguments() -> argparse.Namespace:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--quick", action="store_true",
                        help=f"sets {', '.join(QUICK_SETS)}, 2 splits")
    parser.add_argument("--sets", help="comma-separated subset of the data sets")
    parser.add_argument("--jobs", type=int, nargs="+", default=[1, 2],
                        help="n_jobs values at which every forest is fitted and timed "
                             "(default 1 2); scores are those of the first")
    parser.add_argument("--csv", help="write the raw results to this CSV file")
    parser.add_argument("--scaling", action="store_true",
                        help=f"only the fit times over --jobs on {SCALING_SHAPE[0]} x "
                             f"{SCALING_SHAPE[1]} synthetic samples")
    return parser.parse_args()


def main() -> None:
    arguments = parse_arguments()
    if arguments.scaling:
        print(f"\n## Fit seconds of {SCALING_TREES} trees on {SCALING_SHAPE[0]} x "
              f"{SCALING_SHAPE[1]} synthetic samples\n")
        print(markdown(scaling(arguments.jobs), digits=2))
        return
    default = QUICK_SETS if arguments.quick else [s.name for s in DATA_SETS]
    names = arguments.sets.split(",") if arguments.sets else default
    models = forests(lightgbm_importable())
    n_splits = 2 if arguments.quick else N_SPLITS
    start = time.perf_counter()
    rows = []
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        for data_set in [s for s in DATA_SETS if s.name in names]:
            for seed in range(n_splits):
                rows += evaluate(data_set, seed, models, arguments.jobs)
    results = pd.DataFrame(rows)
    print(f"{len(results)} result rows in {time.perf_counter() - start:.0f} s")
    if arguments.csv:
        results.to_csv(arguments.csv, index=False)
    report(results, arguments.jobs)


if __name__ == "__main__":
    main()
