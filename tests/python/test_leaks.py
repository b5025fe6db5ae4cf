"""Resident memory stays flat over thousands of calls: every Discretizers class (construction,
training, mapping, every output, and failing calls), OrvexTrees fitting and prediction, and
Rebranch. A call that leaks even a few hundred bytes shows here as megabytes.

Skipped under AddressSanitizer, which keeps freed memory in quarantine and has its own leak check."""

import gc
import pathlib

import numpy as np
import pytest

import Discretizers
import OrvexTrees
import Rebranch

pytestmark = pytest.mark.skipif(
    "libasan" in pathlib.Path("/proc/self/maps").read_text(),
    reason="AddressSanitizer changes memory behaviour",
)

SLACK_KIB = 2048  # allocator and interpreter noise, far below what a per-call leak adds up to


def resident_kib():
    for line in pathlib.Path("/proc/self/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    raise AssertionError("no VmRSS in /proc/self/status")


def rss_growth(one_round, rounds, record_property, warm_up=300):
    """Resident growth in KiB over `rounds` calls of one_round, after warming up."""
    for _ in range(warm_up):
        one_round()
    gc.collect()
    before = resident_kib()
    for _ in range(rounds):
        one_round()
    gc.collect()
    growth = resident_kib() - before
    record_property("rss_growth_kib", growth)
    print(f"resident memory grew by {growth} KiB over {rounds} rounds")
    return growth


@pytest.fixture(scope="module")
def data():
    rng = np.random.default_rng(11)
    n = 300
    X = rng.normal(size=(n, 4))
    X[rng.random(X.shape) < 0.05] = np.nan
    X[:, 3] = rng.random(n) < 0.3  # an indicator column
    labels = rng.integers(0, 3, n)
    targets = (np.nan_to_num(X[:, 0]) + rng.normal(scale=0.5, size=n)).astype(np.float32)
    weights = rng.uniform(0.5, 2.0, n)
    return X, labels, targets, weights


CLASSES = [
    (Discretizers.UnivariateClassificationDiscretizer, "entropy", np.array([0])),
    (Discretizers.UnivariateRegressionDiscretizer, "absolute_error", np.array([0])),
    (Discretizers.CategoricalClassificationDiscretizer, "gini", np.array([3, 1, 2])),
    (Discretizers.CategoricalRegressionDiscretizer, "squared_error", np.array([3, 1, 2])),
]


@pytest.mark.parametrize("cls, criterion, features", CLASSES, ids=lambda c: getattr(c, "__name__", ""))
def test_discretizer_calls_keep_memory_flat(cls, criterion, features, data, record_property):
    X, labels, targets, weights = data
    classification = cls in (Discretizers.UnivariateClassificationDiscretizer,
                             Discretizers.CategoricalClassificationDiscretizer)
    y, extra = (labels, [3]) if classification else (targets, [])
    bad_y = labels + 5 if classification else targets[:-1]  # a failing training call

    def one_round():
        d = cls(criterion)
        with pytest.raises(RuntimeError):
            d.getLeafNodeWeights()
        with pytest.raises(ValueError):
            d.Train(X, features, bad_y, *extra)
        d.Train(X, features, y, *extra, maxLeafNodes=8, sample_weight=weights)
        d.transform(X)
        d.getLeafNodeWeights()
        d.getInSampleDiscretizations()
        d.getBinPredictions()
        d.numLeaves = d.numLeaves + 1

    assert rss_growth(one_round, 10_000, record_property) < SLACK_KIB


def small_trees(X, labels, targets):
    classification = OrvexTrees.ClassificationOrvexTree("entropy", max_depth=2, max_branches=3)
    regression = OrvexTrees.RegressionOrvexTree("absolute_error", max_depth=2, max_branches=3)
    return classification.fit(X, labels), regression.fit(X, targets)


def test_rebranch_calls_keep_memory_flat(data, record_property):
    X, labels, targets, weights = data
    classification, regression = small_trees(X, labels, targets)
    shifted = (labels + 1) % 3  # alternating labels make every call install new routings

    def one_round(state=[0]):
        state[0] += 1
        y = labels if state[0] % 2 else shifted
        Rebranch.Rebranch(classification, X, y, sample_weight=weights, n_runs=2, lambda_=0.01)
        Rebranch.Rebranch(regression, X, targets * (1 if state[0] % 2 else -1), n_runs=2)
        with pytest.raises(ValueError):
            Rebranch.Rebranch(classification, X, labels + 3)
        with pytest.raises(RuntimeError):
            Rebranch.Rebranch(object(), X, labels)

    assert rss_growth(one_round, 1_000, record_property, warm_up=50) < SLACK_KIB


def test_tree_calls_keep_memory_flat(data, record_property):
    X, labels, targets, weights = (part[:200] for part in data)

    def one_round():
        tree, regression = small_trees(X, labels, targets)
        tree.fit(X, labels, weights)
        tree.predict(X)
        tree.predict_proba(X)
        tree.to_dict()
        regression.apply(X)
        with pytest.raises(ValueError):
            tree.predict(X[:, :2])

    assert rss_growth(one_round, 1_000, record_property, warm_up=50) < SLACK_KIB
