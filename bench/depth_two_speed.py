"""Time of the exact depth-two classification search against ConTree at depth 2.

Both find a tree of depth at most two with the fewest training errors; this times our
`best_depth_two_tree` and `ConTree(max_depth=2).fit` on the whole of every classification set of
tree_quality.py and on make_classification sets of 10^4 and 10^5 rows x 20 features, single
threaded, best of 3 runs (one for 10^5 rows). It also prints the training accuracy of both trees,
which must agree. Run it in the bench environment (bench/README.md, "Tree quality"):

    .venv-bench/bin/python bench/depth_two_speed.py [--skip-large]
"""

from __future__ import annotations

import os

os.environ.setdefault("OMP_NUM_THREADS", "1")

import argparse
import sys
from pathlib import Path

import numpy as np
from OrvexTrees import best_depth_two_tree
from pycontree import ConTree
from sklearn.datasets import make_classification

sys.path.insert(0, str(Path(__file__).resolve().parent))
from timing import best_run  # noqa: E402
from tree_quality import CLASSIFICATION, DATA_SETS, prepare  # noqa: E402

def predict(found, X: np.ndarray, y: np.ndarray, rows: np.ndarray) -> np.ndarray:
    """Each row's leaf prediction (its heaviest training class) under a found tree."""
    if found is None:
        return np.full(len(rows), np.bincount(y[rows]).argmax())
    feature, threshold, left, right = found
    values = X[rows, feature].astype(np.float64)
    goes_left = np.isfinite(values) & (values <= threshold)
    predicted = np.empty(len(rows), dtype=y.dtype)
    predicted[goes_left] = predict(left, X, y, rows[goes_left])
    predicted[~goes_left] = predict(right, X, y, rows[~goes_left])
    return predicted


def compare(name: str, X: np.ndarray, y: np.ndarray, repeats: int) -> dict[str, object]:
    X = np.ascontiguousarray(X, dtype=np.float32)
    n_classes = int(y.max()) + 1
    ours, found = best_run(lambda: best_depth_two_tree(X, y, n_classes=n_classes), repeats)
    theirs, model = best_run(lambda: ConTree(max_depth=2).fit(X, y), repeats)
    return {"set": name, "shape": f"{X.shape[0]}x{X.shape[1]}", "classes": n_classes,
            "ours": ours, "contree": theirs,
            "ours_accuracy": np.mean(predict(found, X, y, np.arange(len(y))) == y),
            "contree_accuracy": np.mean(model.predict(X) == y)}


def synthetic(rows: int) -> tuple[np.ndarray, np.ndarray]:
    return make_classification(n_samples=rows, n_features=20, random_state=0)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--skip-large", action="store_true", help="leave out the 10^5 rows")
    arguments = parser.parse_args()
    results = [compare(s.name, *prepare(s), repeats=3)
               for s in DATA_SETS if s.task == CLASSIFICATION]
    results.append(compare("make_classification", *synthetic(10**4), repeats=3))
    if not arguments.skip_large:
        results.append(compare("make_classification", *synthetic(10**5), repeats=1))
    print("| set | n x p | classes | ours [s] | ConTree [s] | ratio | accuracy (both) |")
    print("|---|---|---:|---:|---:|---:|---:|")
    for r in results:
        agree = "" if np.isclose(r["ours_accuracy"], r["contree_accuracy"]) else \
            f" / {r['contree_accuracy']:.4f}"
        print(f"| {r['set']} | {r['shape']} | {r['classes']} | {r['ours']:.4f} | "
              f"{r['contree']:.4f} | {r['ours'] / r['contree']:.2f} | "
              f"{r['ours_accuracy']:.4f}{agree} |")
    total_ours = sum(r["ours"] for r in results[:-2])
    total_theirs = sum(r["contree"] for r in results[:-2])
    print(f"\nreal sets together: ours {total_ours:.3f} s, ConTree {total_theirs:.3f} s")


if __name__ == "__main__":
    main()
