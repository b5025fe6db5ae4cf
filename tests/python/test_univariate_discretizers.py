"""What the univariate classification and regression discretizers share, one table per
behaviour: outputs and their dtypes, the missing bin, numLeaves, argument checks, the untrained
state and scikit-learn's trees as an oracle of the bins."""

import re

import numpy as np
import pytest
from sklearn.tree import DecisionTreeClassifier, DecisionTreeRegressor

import Discretizers
from binning_oracles import LIMITS, oracle_data, thresholds_of

CLS = Discretizers.UnivariateClassificationDiscretizer
REG = Discretizers.UnivariateRegressionDiscretizer
UNTRAINED = "Cannot use discretizer outputs without first training it"
KINDS = {"gini": CLS, "entropy": CLS, "squared_error": REG, "absolute_error": REG}
CRITERIA = ["gini", "squared_error", "absolute_error"]


def train(criterion, X, y, **limits):
    """A discretizer of `criterion` trained on feature 0 of X; classification takes the number
    of classes from y."""
    d = KINDS[criterion](criterion)
    classes = [int(np.max(y)) + 1] if KINDS[criterion] is CLS else []
    d.Train(X, np.array([0]), y, *classes, **limits)
    return d


# Per criterion: X (feature 0, a NaN last), y, then what training gives: bin predictions, leaf
# weights (the missing bin last), each bin's samples, and the threshold between the two bins.
TRAINED = {
    "gini": (np.array([[1.0, 5.0], [2.0, 5.0], [3.0, 5.0], [10.0, 5.0], [11.0, 5.0],
                       [np.nan, 5.0]]),
             np.array([0, 0, 0, 1, 1, 1]), np.uint64, [0, 1], [3.0, 2.0, 1.0],
             [[0, 1, 2], [3, 4], [5]], 6.5),
    "squared_error": (np.array([[1.0, 5.0], [2.0, 5.0], [3.0, 5.0], [4.0, 5.0], [np.nan, 5.0]]),
                      np.array([1.0, 1.0, 5.0, 5.0, 2.0], dtype=np.float32), np.float32,
                      [1.0, 5.0], [2.0, 2.0, 1.0], [[0, 1], [2, 3], [4]], 2.5),
}
TRAINED["absolute_error"] = TRAINED["squared_error"]


@pytest.fixture(params=CRITERIA)
def trained(request):
    X, y, *expected = TRAINED[request.param]
    return train(request.param, X, y), X, expected


def test_outputs_and_dtypes(trained):
    d, X, (dtype, predictions, weights, bins, _) = trained
    assert d.getBinPredictions().dtype == dtype
    assert d.getBinPredictions().tolist() == predictions
    assert d.numLeaves == len(predictions)
    assert d.getLeafNodeWeights() == weights
    in_sample = d.getInSampleDiscretizations()
    assert all(b.dtype == np.uint64 for b in in_sample)
    assert [b.tolist() for b in in_sample] == bins
    transformed = d.transform(X)
    assert transformed.dtype == np.uint64
    assert transformed.tolist() == [k for k, members in enumerate(bins) for _ in members]


def test_missing_bin_for_non_finite_values(trained):
    d, _, (*_, threshold) = trained
    missing = len(d.getBinPredictions())
    X = np.array([[np.nan, 0], [np.inf, 0], [-np.inf, 0], [threshold, 0], [threshold + 0.1, 0]])
    assert d.transform(X).tolist() == [missing, missing, missing, 0, 1]


def test_num_leaves_property(trained):
    d, X, _ = trained
    assert type(d)().numLeaves == 0
    before = d.transform(X).tolist()
    d.numLeaves = 7
    assert d.numLeaves == 7
    assert d.transform(X).tolist() == before
    assert len(d.getBinPredictions()) == 2
    with pytest.raises(TypeError):
        d.numLeaves = -1


@pytest.mark.parametrize(
    "Discretizer, criterion, message",
    [(CLS, "mse", "'gini', 'entropy', or 'log_loss'"), (CLS, "", "'gini', 'entropy', or 'log_loss'")]
    + [(REG, criterion, "'squared_error' or 'absolute_error'")
       for criterion in ["gini", "entropy", "", "  Log_Loss "]],
)
def test_unknown_criterion(Discretizer, criterion, message):
    normalized = criterion.strip().lower()
    with pytest.raises(ValueError,
                       match=re.escape(f"criterion must be {message} (got '{normalized}')")):
        Discretizer(criterion)


X3 = np.zeros((4, 3))
TARGETS = {CLS: np.array([0, 1, 0, 1]), REG: np.array([0.5, 1.5, 0.5, 1.5])}
SHARED_ERRORS = [
    (dict(X=np.zeros(4)), ValueError, "X must be a 2D numpy array with shape (N_samples, N_features)"),
    (dict(features=np.array([[0]])), ValueError, "features must be a 1D numpy array"),
    (dict(y=np.zeros((2, 2))), ValueError, "y must be a 1D numpy array"),
    (dict(y=np.zeros(3)), ValueError, "y length must match X.shape[0]"),
    (dict(sample_weight=2.0), ValueError, "sample_weights must be a 1D numpy array"),
    (dict(sample_weight=[1, 1, 1, 1, 1]), ValueError, "sample_weights length must match X.shape[0]"),
    (dict(features=np.array([], dtype=np.uint64)), IndexError, "Mat::operator(): index out of bounds"),
    (dict(features=np.array([3])), ValueError, "features(0) must be < X.n_rows"),
    (dict(maxDepth=-1), TypeError, "incompatible function arguments"),
    (dict(minLeafSize=1.5), TypeError, "incompatible function arguments"),
]
OWN_ERRORS = [
    ("gini", dict(sample_weight="abc"), TypeError, "sample_weight cannot be converted to a float32 array"),
    ("gini", dict(y=np.array([0, 1, 2, 1])), ValueError, "label 2 of sample 2 is not below numClasses (2)"),
    ("gini", dict(numClasses=0), ValueError, "numClasses must be at least 1 (got 0)"),
    ("gini", dict(X="text"), TypeError, "incompatible function arguments"),
] + [
    (criterion, kwargs, TypeError, "incompatible function arguments")
    for criterion in ["squared_error", "absolute_error"]
    for kwargs in [dict(numClasses=2), dict(y="text")]
]


@pytest.mark.parametrize(
    "criterion, kwargs, error, message",
    [(criterion, *case) for criterion in CRITERIA for case in SHARED_ERRORS] + OWN_ERRORS,
)
def test_train_errors(criterion, kwargs, error, message):
    Discretizer = KINDS[criterion]
    args = dict(X=X3, features=np.array([0]), y=TARGETS[Discretizer])
    if Discretizer is CLS:
        args["numClasses"] = 2
    args.update(kwargs)
    d = Discretizer(criterion)
    with pytest.raises(error, match=re.escape(message)):
        d.Train(**args)
    with pytest.raises(RuntimeError, match=UNTRAINED):
        d.getLeafNodeWeights()


@pytest.mark.parametrize("criterion", CRITERIA)
def test_untrained_outputs_and_all_missing_training(criterion):
    d = KINDS[criterion](criterion)
    for method in (d.getLeafNodeWeights, d.getInSampleDiscretizations, d.getBinPredictions):
        with pytest.raises(RuntimeError, match=UNTRAINED):
            method()
    with pytest.raises(RuntimeError, match=UNTRAINED):
        d.transform(np.zeros((2, 1)))
    y = TARGETS[type(d)][:3]
    d = train(criterion, np.full((3, 1), np.nan), y)
    for method in (d.getBinPredictions, lambda: d.transform(np.zeros((1, 1)))):
        with pytest.raises(RuntimeError, match=UNTRAINED):
            method()


@pytest.mark.parametrize("criterion", list(KINDS))
@pytest.mark.parametrize("min_leaf, max_depth, max_leaves, min_gain, weighted", LIMITS)
def test_thresholds_match_scikit_learn(criterion, min_leaf, max_depth, max_leaves, min_gain,
                                       weighted):
    X, y, w = oracle_data(KINDS[criterion] is CLS, seed=42)
    w = w if weighted else None
    d = train(criterion, X, y, minLeafSize=min_leaf, minGainSplit=min_gain,
              maxDepth=max_depth or 0, maxLeafNodes=max_leaves or 0, sample_weight=w)
    Tree = DecisionTreeClassifier if KINDS[criterion] is CLS else DecisionTreeRegressor
    tree = Tree(
        criterion=criterion,
        min_samples_leaf=min_leaf,
        max_depth=max_depth,
        max_leaf_nodes=max_leaves,
        min_impurity_decrease=min_gain,  # our gain is normalised by the total weight, like theirs
        random_state=0,
    ).fit(X, y, sample_weight=w)
    inner = tree.tree_.children_left != -1
    ours = np.sort(thresholds_of(d, X))
    assert len(ours) > 0
    np.testing.assert_allclose(ours, np.sort(tree.tree_.threshold[inner]), rtol=1e-6)
    if criterion == "squared_error":
        # Same bins, so the same leaf means (ours rounded to float32).
        leaf_means = tree.tree_.value[tree.apply(X), 0, 0]
        np.testing.assert_allclose(d.getBinPredictions()[d.transform(X)], leaf_means, rtol=1e-5,
                                   atol=1e-6)
