"""The categorical chain trained from integer codes, and the binner's categorical columns built on
it, against the native discretizer trained on the one-hot indicator rows of the same codes."""

import numpy as np
import pandas as pd
import pytest

import Discretizers
import OrvexTrees
from orvex.binning import SupervisedBinner

CLASSIFICATION = ("gini", "entropy")


def one_hot(codes, n_levels):
    X = np.zeros((len(codes), n_levels), dtype=np.float32)
    X[np.arange(len(codes)), codes] = 1.0
    return X


def one_hot_bins(codes, n_levels, y, weights, criterion, *, min_bin_size=1, min_routing_gain=1e-7,
                 max_routing_depth=None, max_n_bins=None, n_classes=3):
    """(number of bins, bin of each level) of the native discretizer on the indicator rows, the
    limits by the chain's names."""
    limits = dict(minLeafSize=min_bin_size, minGainSplit=min_routing_gain,
                  maxDepth=max_routing_depth or 0, maxLeafNodes=max_n_bins or 0,
                  sample_weight=weights)
    features = np.arange(n_levels, dtype=np.uint64)
    if criterion in CLASSIFICATION:
        native = Discretizers.CategoricalClassificationDiscretizer(criterion)
        native.Train(one_hot(codes, n_levels), features, y, n_classes, **limits)
    else:
        native = Discretizers.CategoricalRegressionDiscretizer(criterion)
        native.Train(one_hot(codes, n_levels), features, y, **limits)
    return native.numLeaves, native.transform(np.eye(n_levels, dtype=np.float32))


def case(seed, n, n_levels, *, weights="ones", ties=False, targets="normal"):
    """Codes with skewed level frequencies, labels and targets that depend on the level."""
    rng = np.random.default_rng(seed)
    p = 1.0 / np.arange(1, n_levels + 1)
    codes = rng.choice(n_levels, size=n, p=p / p.sum())
    if ties:
        # Levels 2k and 2k+1 hold the same responses in the same order, so their one-versus-rest
        # gains are equal in exact arithmetic and only the order of the sums can tell them apart.
        half = n // 2
        codes[:half] = rng.choice(n_levels // 2, size=half) * 2
        codes[half:2 * half] = codes[:half] + 1
    labels = ((codes % 3 + (rng.random(n) < 0.3)) % 3).astype(np.uint64)
    values = np.sin(codes) + rng.normal(scale=0.5, size=n)
    if targets == "offset":
        values = values * 1e-3 + 1e4  # a large mean over a small spread: sums cancel
    if ties:
        labels[half:2 * half] = labels[:half]
        values[half:2 * half] = values[:half]
    w = {"ones": np.ones(n), "real": rng.random(n) + 0.05, "whole": rng.integers(1, 4, n)}[weights]
    return codes, labels, values.astype(np.float32), w.astype(np.float32)


CASES = {
    "one level": (case(0, 50, 1), {}),
    "many small levels": (case(1, 400, 150), {}),
    "unit weights": (case(2, 3000, 12), {}),
    "real weights": (case(3, 3000, 12, weights="real"), {}),
    "whole weights": (case(4, 3000, 12, weights="whole"), {}),
    "ties between levels": (case(5, 2000, 10, ties=True), {}),
    "ties, real weights": (case(6, 2000, 10, ties=True, weights="real"), {}),
    "cancelling targets": (case(7, 2000, 12, weights="real", targets="offset"), {}),
    "max leaf nodes": (case(8, 3000, 20, weights="real"), dict(max_n_bins=5)),
    "min leaf size": (case(9, 3000, 20), dict(min_bin_size=120)),
    "min leaf size 0": (case(10, 300, 8), dict(min_bin_size=0, min_routing_gain=0.0)),
    "max depth": (case(11, 3000, 20, weights="real"), dict(max_routing_depth=3)),
}


@pytest.mark.parametrize("criterion", [*CLASSIFICATION, "squared_error", "absolute_error"])
@pytest.mark.parametrize("name", CASES)
def test_codes_chain_equals_the_one_hot_discretizer(name, criterion):
    (codes, labels, values, weights), limits = CASES[name]
    n_levels = int(codes.max()) + 1
    y = labels if criterion in CLASSIFICATION else values
    expected = one_hot_bins(codes, n_levels, y, weights, criterion, **limits)
    classes = dict(n_classes=3) if criterion in CLASSIFICATION else {}
    n_bins, level_bins = OrvexTrees.categorical_chain_bins(
        codes, n_levels, y, weights, criterion=criterion, **limits, **classes)
    assert n_bins == expected[0]
    np.testing.assert_array_equal(level_bins, expected[1])


@pytest.mark.parametrize(
    "codes, n_levels, message",
    [
        ([0, 2], 2, r"codes\[1\] = 2 is not in \[0, n_levels = 2\)"),
        ([0, -1], 2, r"codes\[1\] = -1"),
        ([[0], [1]], 2, "codes must be 1-D"),
    ],
)
def test_codes_out_of_range_are_refused(codes, n_levels, message):
    with pytest.raises(ValueError, match=message):
        OrvexTrees.categorical_chain_bins(codes, n_levels, [0, 1], criterion="gini", n_classes=2)


def test_labels_at_or_beyond_n_classes_are_refused():
    message = "categorical_chain_bins: label 2 of sample 1 is not below"
    with pytest.raises(ValueError, match=message):
        OrvexTrees.categorical_chain_bins([0, 1], 2, [0, 2], criterion="gini", n_classes=2)


@pytest.mark.parametrize(
    "criterion, target, settings",
    [
        ("gini", "class", dict(max_n_bins=4, min_bin_size=20)),
        ("entropy", "class", dict(max_n_bins=None, min_bin_size=0.02)),
        ("squared_error", "continuous", dict(max_n_bins=6, min_bin_size=10)),
        ("absolute_error", "continuous", dict(max_n_bins=None, min_bin_size=5)),
    ],
)
def test_binner_categories_are_those_of_the_one_hot_discretizer(criterion, target, settings):
    codes, labels, values, weights = case(12, 3000, 30, weights="real")
    names = np.array([f"level {k}" for k in range(30)], dtype=object)
    column = names[codes]
    column[::97] = None  # missing values: a bin of their own, not trained on
    weights[::89] = 0.0  # weight 0: not trained on either
    y = labels if target == "class" else values
    binner = SupervisedBinner(solver="tree", criterion=criterion, **settings)
    binner.fit(pd.DataFrame({"c": column}), y, sample_weight=weights)

    trained = ~pd.isna(column) & (weights > 0)
    train_codes, uniques = pd.factorize(column[trained])
    size = settings["min_bin_size"]
    smallest = size if isinstance(size, int) else max(1, int(np.ceil(size * trained.sum())))
    expected = one_hot_bins(
        train_codes, len(uniques), y[trained], weights[trained], criterion, min_bin_size=smallest,
        max_n_bins=settings["max_n_bins"])
    bins = binner.column_bins_[0]
    assert bins.n_regular == expected[0]
    assert list(bins.categories) == list(uniques)
    np.testing.assert_array_equal(bins.category_bins, expected[1])
    missing = pd.isna(column)
    np.testing.assert_array_equal(binner.transform(pd.DataFrame({"c": column}))[~missing, 0],
                                  expected[1][pd.Index(uniques).get_indexer(column[~missing])])
