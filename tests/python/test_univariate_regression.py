"""UnivariateRegressionDiscretizer: what the classification discretizer does not share (see
test_univariate_discretizers.py): its signatures, criterion names, real targets, zero-weight
leaves and a brute-force weighted-median oracle for absolute error."""

import re

import numpy as np
import pytest

import Discretizers
from binning_oracles import LIMITS, oracle_data

Reg = Discretizers.UnivariateRegressionDiscretizer
ZERO_WEIGHT = "Not possible to have a partition of weight 0 for a decision tree"
CRITERIA = ["squared_error", "absolute_error"]


def test_signature_texts():
    assert Reg.Train.__doc__ == (
        "Train(self: Discretizers.UnivariateRegressionDiscretizer, "
        "X: numpy.ndarray[numpy.float32], features: numpy.ndarray[numpy.uint64], "
        "y: numpy.ndarray[numpy.float32], minLeafSize: int = 1, "
        "minGainSplit: float = 1e-07, maxDepth: int = 0, maxLeafNodes: int = 0, "
        "sample_weight: object = None) -> None\n"
    )
    assert Reg.__init__.__doc__ == (
        "__init__(self: Discretizers.UnivariateRegressionDiscretizer, "
        "criterion: str = 'squared_error') -> None\n"
    )
    assert Reg.transform.__doc__.endswith(
        "X: numpy.ndarray[numpy.float32]) -> numpy.ndarray[numpy.uint64]\n"
    )
    assert Reg.getBinPredictions.__doc__.endswith(") -> numpy.ndarray[numpy.float32]\n")
    assert Reg.getLeafNodeWeights.__doc__.endswith(") -> list\n")
    assert Reg.getInSampleDiscretizations.__doc__.endswith(") -> list\n")
    assert Reg.numLeaves.fget.__doc__.endswith(") -> int\n")
    assert Reg.numLeaves.fset.__doc__.endswith(", arg1: int) -> None\n")
    members = [m for m in vars(Reg) if not m.startswith("_")]
    assert members == [
        "Train", "getLeafNodeWeights", "transform", "getInSampleDiscretizations",
        "getBinPredictions", "numLeaves", "to_dict", "from_dict",
    ]


def test_registered_right_after_the_classification_class():
    classes = [m for m in vars(Discretizers) if m.endswith("Discretizer")]
    assert classes[:2] == ["UnivariateClassificationDiscretizer", "UnivariateRegressionDiscretizer"]


# One bin holding targets 0, 0 and 9: the mean is 3, the median 0.
@pytest.mark.parametrize(
    "criterion, prediction",
    [
        ("squared_error", 3.0), ("mse", 3.0), ("  Squared_Error\t", 3.0),
        ("absolute_error", 0.0), ("mae", 0.0), ("  MAE\n", 0.0),
    ],
)
def test_criterion_strings_select_the_criterion(criterion, prediction):
    d = Reg(criterion)
    d.Train(np.full((3, 1), 2.0), np.array([0]), np.array([0.0, 0.0, 9.0]))
    assert d.getBinPredictions().tolist() == [prediction]


def test_default_criterion_is_squared_error():
    d = Reg()
    d.Train(np.full((3, 1), 2.0), np.array([0]), np.array([0.0, 0.0, 9.0]))
    assert d.getBinPredictions().tolist() == [3.0]


@pytest.mark.parametrize("criterion", CRITERIA)
def test_targets_stay_real_and_any_dtype_is_cast(criterion):
    X = np.array([[1], [2], [3], [4]], dtype=np.int64)
    a, b = Reg(criterion), Reg(criterion)
    a.Train(X, np.array([0]), np.array([0.25, 0.25, 0.75, 0.75]), sample_weight=[1, 1, 1, 1])
    b.Train(X.astype(np.float32), np.array([0], np.uint64), np.array([0.25, 0.25, 0.75, 0.75], np.float32))
    assert a.getBinPredictions().tolist() == b.getBinPredictions().tolist() == [0.25, 0.75]


def train_weightless(criterion):
    d = Reg(criterion)
    d.Train(np.array([[1.0], [2.0], [3.0]]), np.array([0]), np.array([4.0, 5.0, 6.0]),
            sample_weight=np.zeros(3))
    return d


def test_zero_weight_leaf_under_absolute_error_predicts_zero():
    d = train_weightless("absolute_error")
    assert d.getBinPredictions().tolist() == [0.0]
    assert d.getLeafNodeWeights() == [0.0, 0.0]


def test_zero_weight_leaf_under_squared_error_fails():
    with pytest.raises(RuntimeError, match=re.escape(ZERO_WEIGHT)):
        train_weightless("squared_error")


def train(criterion, X, y, w, min_leaf, max_depth, max_leaves, min_gain):
    d = Reg(criterion)
    d.Train(X, np.array([0]), y, minLeafSize=min_leaf, minGainSplit=min_gain,
            maxDepth=max_depth or 0, maxLeafNodes=max_leaves or 0, sample_weight=w)
    return d


def weighted_median(values, weights):
    """Smallest value whose cumulative weight exceeds half the total; the midpoint with the next
    smaller value when the smaller values weigh exactly half. 0 for a weightless set."""
    values = values.astype(np.float64)
    weights = weights.astype(np.float64)
    total = weights.sum()
    if total <= 0:
        return 0.0
    half = 0.5 * total
    distinct = np.unique(values)
    for k, v in enumerate(distinct):
        below = weights[values < v].sum()
        if below + weights[values == v].sum() > half:
            if k > 0 and abs(below - half) <= 1e-12:
                return 0.5 * (distinct[k - 1] + v)
            return v
    raise AssertionError("unreachable: the whole set weighs more than half")


def tie_heavy_data(seed, n=400):
    """12 feature levels, 4 target levels and weights 1 or 2: leaves often split their weight
    exactly in half, so the midpoint rule is exercised."""
    rng = np.random.default_rng(seed)
    X = rng.integers(0, 12, n).astype(np.float32).reshape(-1, 1)
    y = rng.integers(0, 4, n).astype(np.float32)
    w = rng.integers(1, 3, n).astype(np.float32)
    return X, y, w


def regression_data(seed):
    return oracle_data(False, seed)


@pytest.mark.parametrize("data", [regression_data, tie_heavy_data])
@pytest.mark.parametrize("min_leaf, max_depth, max_leaves, min_gain, weighted", LIMITS)
def test_absolute_error_predictions_are_weighted_medians(data, min_leaf, max_depth, max_leaves,
                                                         min_gain, weighted):
    X, y, w = data(1)
    w = w if weighted else np.ones_like(y)
    d = train("absolute_error", X, y, w, min_leaf, max_depth, max_leaves, min_gain)
    bins = d.getInSampleDiscretizations()[:-1]
    expected = [np.float32(weighted_median(y[b], w[b])) for b in bins]
    assert d.getBinPredictions().tolist() == expected


def test_absolute_error_midpoint_of_an_even_leaf():
    # Two tied feature levels; each bin holds two pairs of targets, so its weight splits in half.
    X = np.array([[0.0]] * 4 + [[1.0]] * 4)
    d = Reg("absolute_error")
    d.Train(X, np.array([0]), np.array([0, 0, 1, 1, 5, 5, 7, 7], dtype=np.float32))
    assert d.getBinPredictions().tolist() == [0.5, 6.0]


def test_weighted_median_oracle():
    assert weighted_median(np.array([1, 2, 3, 4]), np.ones(4)) == 2.5
    assert weighted_median(np.array([1, 2, 10]), np.ones(3)) == 2
    assert weighted_median(np.array([2, 1]), np.array([1, 3])) == 1
    assert weighted_median(np.array([5, 5]), np.zeros(2)) == 0
