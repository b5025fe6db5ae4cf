"""Bit-identity check of the modules' outputs.

Runs the discretizers, tree growth and refinement over fixed configuration sets, serialises every
output canonically (floats as float.hex, so equal hashes mean equal bits) and hashes each family
separately, so that a deliberate change of one family updates only that family's expected value.

    python tools/output_hashes.py            # compare with tools/expected_hashes.json
    python tools/output_hashes.py --write    # record the current values as expected
    python tools/output_hashes.py --family univariate_regression   # one family only
"""

import argparse
import hashlib
import itertools
import json
import pathlib
import sys
import time

import numpy as np
from sklearn import datasets

import Discretizers
import OrvexTrees
import Rebranch

EXPECTED = pathlib.Path(__file__).with_name("expected_hashes.json")


# --- Canonical serialisation ---


def canonical(value):
    """A JSON-ready copy in which every float is its exact hex form and arrays keep their dtype."""
    if isinstance(value, np.ndarray):
        return {"dtype": value.dtype.str, "shape": list(value.shape),
                "values": canonical(value.ravel().tolist())}
    if isinstance(value, dict):
        return {str(k): canonical(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [canonical(v) for v in value]
    if isinstance(value, (bool, np.bool_)) or value is None or isinstance(value, str):
        return value if not isinstance(value, np.bool_) else bool(value)
    if isinstance(value, (int, np.integer)):
        return int(value)
    if isinstance(value, (float, np.floating)):
        return float(value).hex()
    raise TypeError(f"cannot serialise {type(value).__name__}")


class Digest:
    """SHA-256 over the canonical JSON of labelled records, in the order they are added."""

    def __init__(self):
        self.sha = hashlib.sha256()

    def add(self, label, record):
        text = json.dumps([label, canonical(record)], sort_keys=True, separators=(",", ":"))
        self.sha.update(text.encode())
        self.sha.update(b"\n")

    def hexdigest(self):
        return self.sha.hexdigest()


def call(function, *args, **kwargs):
    """The result of a call, or its exception type and message, so refusals are hashed too."""
    try:
        return function(*args, **kwargs)
    except Exception as error:  # noqa: BLE001 - the refusal itself is an output
        return {"error": type(error).__name__, "message": str(error)}


# --- Fixed inputs of the discretizers ---


def sample_weights(kind, n, rng):
    if kind == "unit":
        return None
    if kind == "integer_with_zeros":
        return rng.integers(0, 4, size=n).astype(np.float64)
    return rng.exponential(1.0, size=n)


def univariate_feature(kind, n, rng):
    if kind == "continuous":
        x = rng.normal(size=n)
    else:  # tied: few distinct values, many repeats
        x = rng.integers(0, 7, size=n).astype(np.float64) / 2.0
    # Missing values of every spelling the discretizers treat as missing.
    x[rng.choice(n, size=n // 20, replace=False)] = np.nan
    x[rng.choice(n, size=3, replace=False)] = np.inf
    x[rng.choice(n, size=2, replace=False)] = -np.inf
    return x


LIMITS = {
    "none": {},
    "maxLeafNodes32": {"maxLeafNodes": 32},
    "minLeafSize7": {"minLeafSize": 7},
    "maxDepth4": {"maxDepth": 4},
}
WEIGHTS = ["unit", "integer_with_zeros", "exponential"]
FEATURES = ["continuous", "tied"]


def discretizer_outputs(d, X_fresh):
    return {
        "bins": call(d.getBinPredictions),
        "in_sample": call(d.getInSampleDiscretizations),
        "transform": call(d.transform, X_fresh),
        "leaf_weights": call(d.getLeafNodeWeights),
        "num_leaves": d.numLeaves,
    }


def univariate_family(cls, criteria, regression):
    digest = Digest()
    for criterion, feature, weight, limit in itertools.product(criteria, FEATURES, WEIGHTS,
                                                                LIMITS):
        rng = np.random.default_rng([FEATURES.index(feature), WEIGHTS.index(weight)])
        n = 600
        x = univariate_feature(feature, n, rng)
        X = np.column_stack([rng.normal(size=n), x])
        if regression:
            y = np.sin(np.nan_to_num(x, posinf=3, neginf=-3)) + 0.3 * rng.normal(size=n)
        else:
            y = (np.nan_to_num(x, posinf=3, neginf=-3) + 0.7 * rng.normal(size=n) > 0.4)
            y = y.astype(np.uint64) + (rng.random(n) < 0.2)
        w = sample_weights(weight, n, rng)
        X_fresh = np.column_stack([np.zeros(50), univariate_feature(feature, 50, rng)])
        d = cls(criterion)
        kwargs = dict(LIMITS[limit], sample_weight=w)
        if not regression:
            kwargs["numClasses"] = 3
        trained = call(d.Train, X, np.array([1]), y, **kwargs)
        digest.add((criterion, feature, weight, limit),
                   {"train": trained, **discretizer_outputs(d, X_fresh)})
    return digest.hexdigest()


def categorical_family():
    digest = Digest()
    kinds = [
        (Discretizers.CategoricalClassificationDiscretizer, ["gini", "entropy"], False),
        (Discretizers.CategoricalRegressionDiscretizer, ["squared_error", "absolute_error"], True),
    ]
    for (cls, criteria, regression), weight, limit in itertools.product(kinds, WEIGHTS, LIMITS):
        for criterion in criteria:
            rng = np.random.default_rng([7, WEIGHTS.index(weight)])
            n, k = 500, 6
            category = rng.choice(k + 1, size=n, p=[0.3, 0.2, 0.15, 0.1, 0.1, 0.1, 0.05])
            X = np.zeros((n, k + 1))
            X[np.arange(n), np.minimum(category, k - 1) + 1] = category < k
            X[rng.choice(n, size=15, replace=False), 2] = np.nan
            X[:, 0] = rng.normal(size=n)
            if regression:
                y = category * 0.5 + rng.normal(size=n)
            else:
                y = ((category + (rng.random(n) < 0.25)) % 3).astype(np.uint64)
            w = sample_weights(weight, n, rng)
            features = np.arange(1, k + 1)
            d = cls(criterion)
            kwargs = dict(LIMITS[limit], sample_weight=w)
            if not regression:
                kwargs["numClasses"] = 3
            trained = call(d.Train, X, features, y, **kwargs)
            digest.add((criterion, weight, limit),
                       {"train": trained, **discretizer_outputs(d, X[:80])})
    return digest.hexdigest()


# --- Trees ---


def tree_datasets(kind):
    rng = np.random.default_rng(11)
    n = 400
    synthetic = rng.normal(size=(n, 5))
    synthetic[rng.random((n, 5)) < 0.05] = np.nan
    signal = np.nan_to_num(synthetic[:, 0]) + np.nan_to_num(synthetic[:, 1]) ** 2
    if kind == "classification":
        cancer = datasets.load_breast_cancer()
        wine = datasets.load_wine()
        digits = datasets.load_digits()
        return {
            "synthetic": (synthetic, (signal > 1).astype(int) + (signal > 2.5)),
            "breast_cancer": (cancer.data, cancer.target),
            "wine": (wine.data, wine.target),
            "digits": (digits.data[:600], digits.target[:600]),
        }
    diabetes = datasets.load_diabetes()
    return {
        "synthetic": (synthetic, signal + 0.2 * rng.normal(size=n)),
        "diabetes": (diabetes.data, diabetes.target),
    }


# Keys of the saved form that restate how the tree was made, not what it learned; leaving them out
# keeps a structure hash comparable across changes of the saved form.
SAVED_FORM_KEYS = ("format_version", "params", "n_features_in")


def tree_structure(tree):
    return {k: v for k, v in tree.to_dict().items() if k not in SAVED_FORM_KEYS}


def tree_record(tree, X):
    record = {"structure": tree_structure(tree), "predict": tree.predict(X), "apply": tree.apply(X)}
    if isinstance(tree, OrvexTrees.ClassificationOrvexTree):
        record["proba"] = tree.predict_proba(X)
    return record


TREE_KINDS = {
    "classification": (OrvexTrees.ClassificationOrvexTree, ["gini", "entropy"]),
    "regression": (OrvexTrees.RegressionOrvexTree, ["squared_error", "absolute_error"]),
}


# Growth must give the same tree on any number of threads; the family is hashed once.
GROWTH_THREADS = (1, 3)


def fit_family(**feature_draw):
    """Growth of both kinds; feature_draw are fit's per-node draw keywords, none for no draw."""
    digest = Digest()
    for kind, (cls, criteria) in TREE_KINDS.items():
        for (name, (X, y)), criterion, branches, depth in itertools.product(
                tree_datasets(kind).items(), criteria, [2, 3, 4], [2, 4]):
            records = []
            for n_threads in GROWTH_THREADS:
                tree = cls(criterion=criterion, max_depth=depth, max_branches=branches,
                           min_samples_leaf=3)
                tree.fit(X, y, n_threads=n_threads, **feature_draw)
                records.append(canonical(tree_record(tree, X)))
            label = (kind, name, criterion, branches, depth)
            if any(record != records[0] for record in records):
                raise AssertionError(f"{label}: the tree depends on n_threads")
            digest.add(label, tree_record(tree, X))
    return digest.hexdigest()


def rebranch_family(kind, branch_counts):
    cls, criteria = TREE_KINDS[kind]
    digest = Digest()
    data = tree_datasets(kind)
    if kind == "classification" and branch_counts == [2]:
        data = {"breast_cancer": data["breast_cancer"], "synthetic": data["synthetic"]}
    for (name, (X, y)), criterion, branches, lambda_ in itertools.product(
            data.items(), criteria, branch_counts, [0.0, 0.01]):
        X32 = np.ascontiguousarray(X, dtype=np.float32)
        weights = np.random.default_rng(5).exponential(1.0, size=len(y)).astype(np.float32)
        tree = cls(criterion=criterion, max_depth=3, max_branches=branches, min_samples_leaf=3)
        tree.fit(X32, y, sample_weight=weights)
        y_arg = y.astype(np.uint64) if kind == "classification" else y.astype(np.float32)
        Rebranch.Rebranch(tree, X32, y_arg, sample_weight=weights, n_runs=5, lambda_=lambda_)
        digest.add((name, criterion, branches, lambda_), tree_record(tree, X32))
    return digest.hexdigest()


def rebranch_shapes_family():
    """Refinement of the two shapes hardest on it: nodes with a child for every few samples
    (max_branches=None), whose samples are taught many correct children each, and chains of
    unlimited depth (max_branches=2), whose samples reach leaves far below the node refitted."""
    digest = Digest()
    # Alternating labels along one feature grow a chain as deep as there are samples.
    chain = (np.arange(300.0).reshape(-1, 1), np.arange(300) % 2)
    for kind in TREE_KINDS:
        cls, criteria = TREE_KINDS[kind]
        data = tree_datasets(kind)
        data.pop("digits", None)  # ten classes add nothing to these shapes but time
        data["chain"] = chain
        for (name, (X, y)), criterion, (shape, branches, depth) in itertools.product(
                data.items(), criteria, [("wide", None, 2), ("deep", 2, None)]):
            X32 = np.ascontiguousarray(X, dtype=np.float32)
            weights = np.random.default_rng(5).exponential(1.0, size=len(y)).astype(np.float32)
            tree = cls(criterion=criterion, max_depth=depth, max_branches=branches)
            tree.fit(X32, y, sample_weight=weights)
            y_arg = y.astype(np.uint64) if kind == "classification" else y.astype(np.float32)
            Rebranch.Rebranch(tree, X32, y_arg, sample_weight=weights, n_runs=2)
            digest.add((kind, name, criterion, shape), tree_record(tree, X32))
    return digest.hexdigest()


def depth_two_family():
    """The exact search itself, and the classifier that grows by it and refits its bottom."""
    from orvex import OrvexTreeClassifier

    digest = Digest()
    for (name, (X, y)), min_leaf, cost in itertools.product(
            tree_datasets("classification").items(), [1, 5], [0.0, 3.0]):
        X32 = np.ascontiguousarray(X, dtype=np.float32)
        weights = np.random.default_rng(5).exponential(1.0, size=len(y)).astype(np.float32)
        found = OrvexTrees.best_depth_two_tree(
            X32, y, weights, n_classes=int(y.max()) + 1, min_samples_leaf=min_leaf,
            split_cost=cost)
        digest.add(("search", name, min_leaf, cost), found)
    data = tree_datasets("classification")
    del data["digits"]  # ten classes make the search slow; the search part above has them
    for (name, (X, y)), depth in itertools.product(data.items(), [2, 3, 5]):
        model = OrvexTreeClassifier(max_depth=depth, search="exact", n_restarts=1,
                                    random_state=4).fit(X, y)
        digest.add(("classifier", name, depth), tree_record(model.tree_, np.float32(X)))
    return digest.hexdigest()


def optimal_merge_fine_bins(kind, n, rng):
    """Fine-bin statistics of a target kind, with empty classes in some fine bins."""
    if kind == "continuous":
        weight = rng.integers(1, 20, n).astype(np.float64)
        mean = rng.normal(size=n)
        return np.c_[weight, weight * mean, weight * (mean**2 + 1.0)]
    counts = rng.integers(0, 30, size=(n, 2 if kind == "binary" else 3)).astype(np.float64)
    counts[rng.random(counts.shape) < 0.15] = 0.0
    counts[0] += 1.0
    return counts


def optimal_merge_family():
    """The exact merge of fine bins for every target kind, trend and divergence under drawn
    constraints, refusals included."""
    digest = Digest()
    rng = np.random.default_rng(11)
    trends = ["none", "ascending", "descending", "concave", "convex", "peak", "valley", "auto",
              "auto_asc_desc"]
    for case in range(180):
        kind = ["binary", "continuous", "multiclass"][case % 3]
        statistics = optimal_merge_fine_bins(kind, int(rng.integers(2, 40)), rng)
        max_bins = int(rng.integers(0, 8))
        options = dict(
            divergence=["iv", "js", "hellinger", "triangular"][case % 4],
            min_n_bins=int(rng.integers(1, 3)), max_n_bins=max(max_bins, 2) if max_bins else None,
            min_bin_size=float(rng.choice([0.0, 0.02, 0.05])),
            monotonic_trend="none" if kind == "multiclass" else trends[case % len(trends)],
            max_pvalue=None if kind == "multiclass" or case % 5 else 0.2,
            smoothing_weight=[0.5, 0.25][case % 2])
        digest.add((case, kind, options),
                   call(OrvexTrees.optimal_merge, statistics, kind, **options))
    return digest.hexdigest()


FAMILIES = {
    "univariate_classification": lambda: univariate_family(
        Discretizers.UnivariateClassificationDiscretizer, ["gini", "entropy"], False),
    "univariate_regression": lambda: univariate_family(
        Discretizers.UnivariateRegressionDiscretizer, ["squared_error", "absolute_error"], True),
    "categorical": categorical_family,
    "orvextrees_fit": fit_family,
    "orvextrees_fit_node_features": lambda: fit_family(max_features=2, feature_seed=11),
    "rebranch_binary_classification": lambda: rebranch_family("classification", [2]),
    "rebranch_multiway_classification": lambda: rebranch_family("classification", [3, 4]),
    "rebranch_regression": lambda: rebranch_family("regression", [2, 3, 4]),
    "rebranch_shapes": rebranch_shapes_family,
    "depth_two_search": depth_two_family,
    "optimal_merge": optimal_merge_family,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--write", action="store_true", help="record current hashes as expected")
    parser.add_argument("--family", action="append", choices=sorted(FAMILIES),
                        help="only this family (repeatable)")
    args = parser.parse_args()

    expected = json.loads(EXPECTED.read_text()) if EXPECTED.exists() else {}
    mismatches = 0
    for family in args.family or FAMILIES:
        start = time.perf_counter()
        value = FAMILIES[family]()
        seconds = time.perf_counter() - start
        if args.write:
            expected[family] = value
            status = "written"
        elif expected.get(family) == value:
            status = "ok"
        else:
            status = f"MISMATCH (expected {expected.get(family)})"
            mismatches += 1
        print(f"{family:34s} {value}  {status}  [{seconds:.1f} s]")
    if args.write:
        EXPECTED.write_text(json.dumps(expected, indent=2, sort_keys=True) + "\n")
    return 1 if mismatches else 0


if __name__ == "__main__":
    sys.exit(main())
