"""UnivariateClassificationDiscretizer: argument checks, outputs, missing bin and a scikit-learn oracle."""

import re

import numpy as np
import pytest
from sklearn.tree import DecisionTreeClassifier

import Discretizers
from binning_oracles import thresholds_of

Cls = Discretizers.UnivariateClassificationDiscretizer
UNTRAINED = "Cannot use discretizer outputs without first training it"


@pytest.fixture
def trained():
    X = np.array([[1.0, 5.0], [2.0, 5.0], [3.0, 5.0], [10.0, 5.0], [11.0, 5.0], [np.nan, 5.0]])
    y = np.array([0, 0, 0, 1, 1, 1])
    d = Cls("gini")
    d.Train(X, np.array([0]), y, 2)
    return d, X


def test_signature_texts():
    assert Cls.Train.__doc__.startswith(
        "Train(self: Discretizers.UnivariateClassificationDiscretizer, "
        "X: numpy.ndarray[numpy.float32], features: numpy.ndarray[numpy.uint64], "
        "y: numpy.ndarray[numpy.uint64], numClasses: int, minLeafSize: int = 1, "
        "minGainSplit: float = 1e-07, maxDepth: int = 0, maxLeafNodes: int = 0, "
        "sample_weight: object = None) -> None"
    )
    assert "criterion: str = 'gini'" in Cls.__init__.__doc__
    assert Cls.transform.__doc__.endswith(
        "X: numpy.ndarray[numpy.float32]) -> numpy.ndarray[numpy.uint64]\n"
    )
    assert Cls.getLeafNodeWeights.__doc__.endswith("-> list\n")
    assert Cls.getBinPredictions.__doc__.endswith("-> numpy.ndarray[numpy.uint64]\n")
    assert [m for m in vars(Discretizers) if m.endswith("Discretizer")][0] == Cls.__name__


@pytest.mark.parametrize(
    "criterion, ok",
    [("gini", True), ("entropy", True), ("  Log_Loss\n", True), ("mse", False), ("", False)],
)
def test_criterion_strings(criterion, ok):
    if ok:
        Cls(criterion)
    else:
        normalized = criterion.strip().lower()
        message = f"criterion must be 'gini', 'entropy', or 'log_loss' (got '{normalized}')"
        with pytest.raises(ValueError, match=re.escape(message)):
            Cls(criterion)


def test_outputs_and_dtypes(trained):
    d, X = trained
    predictions = d.getBinPredictions()
    weights = d.getLeafNodeWeights()
    bins = d.getInSampleDiscretizations()
    assert predictions.dtype == np.uint64 and predictions.tolist() == [0, 1]
    assert weights == [3.0, 2.0, 1.0]
    assert len(bins) == len(weights) == len(predictions) + 1
    assert all(b.dtype == np.uint64 for b in bins)
    assert sorted(np.concatenate(bins).tolist()) == list(range(len(X)))
    transformed = d.transform(X)
    assert transformed.dtype == np.uint64
    assert transformed.tolist() == [0, 0, 0, 1, 1, 2]
    assert d.numLeaves == 2


def test_missing_bin_for_non_finite_values(trained):
    d, _ = trained
    missing = len(d.getBinPredictions())
    X = np.array([[np.nan, 0], [np.inf, 0], [-np.inf, 0], [6.5, 0], [6.6, 0]])
    assert d.transform(X).tolist() == [missing, missing, missing, 0, 1]


def test_num_leaves_property(trained):
    d, X = trained
    assert Cls().numLeaves == 0
    before = d.transform(X).tolist()
    d.numLeaves = 7
    assert d.numLeaves == 7
    assert d.transform(X).tolist() == before
    with pytest.raises(TypeError):
        d.numLeaves = -1


def test_casts_any_numeric_dtype_and_memory_order():
    rng = np.random.default_rng(0)
    X = np.asfortranarray(rng.normal(size=(50, 3)))  # float64, column-major
    y = (X[:, 1] > 0).astype(np.int32)
    a, b = Cls(), Cls()
    a.Train(X, np.array([1]), y, 2, sample_weight=list(np.ones(50)))
    b.Train(np.ascontiguousarray(X, dtype=np.float32), np.array([1], np.uint64), y.astype(np.uint64), 2)
    assert a.getBinPredictions().tolist() == b.getBinPredictions().tolist()
    assert np.array_equal(a.transform(X[::-1]), b.transform(X[::-1]))


X3 = np.zeros((4, 3))
Y3 = np.array([0, 1, 0, 1])


@pytest.mark.parametrize(
    "kwargs, error, message",
    [
        (dict(X=np.zeros(4)), ValueError, "X must be a 2D numpy array with shape (N_samples, N_features)"),
        (dict(features=np.array([[0]])), ValueError, "features must be a 1D numpy array"),
        (dict(y=Y3.reshape(2, 2)), ValueError, "y must be a 1D numpy array"),
        (dict(y=Y3[:3]), ValueError, "y length must match X.shape[0]"),
        (dict(sample_weight=2.0), ValueError, "sample_weights must be a 1D numpy array"),
        (dict(sample_weight=[1, 1, 1, 1, 1]), ValueError, "sample_weights length must match X.shape[0]"),
        (dict(sample_weight="abc"), TypeError, "sample_weight cannot be converted to a float32 array"),
        (dict(features=np.array([], dtype=np.uint64)), IndexError, "Mat::operator(): index out of bounds"),
        (dict(features=np.array([3])), ValueError, "features(0) must be < X.n_rows"),
        (dict(y=np.array([0, 1, 2, 1])), ValueError, "label 2 of sample 2 is not below numClasses (2)"),
        (dict(numClasses=0), ValueError, "numClasses must be at least 1 (got 0)"),
        (dict(maxDepth=-1), TypeError, "incompatible function arguments"),
        (dict(minLeafSize=1.5), TypeError, "incompatible function arguments"),
        (dict(X="text"), TypeError, "incompatible function arguments"),
    ],
)
def test_train_errors(kwargs, error, message):
    args = dict(X=X3, features=np.array([0]), y=Y3, numClasses=2)
    args.update(kwargs)
    d = Cls()
    with pytest.raises(error, match=re.escape(message)):
        d.Train(**args)
    with pytest.raises(RuntimeError, match=UNTRAINED):
        d.getLeafNodeWeights()


def test_untrained_and_narrow_transform(trained):
    d = Cls()
    for method in (d.getLeafNodeWeights, d.getInSampleDiscretizations, d.getBinPredictions):
        with pytest.raises(RuntimeError, match=UNTRAINED):
            method()
    with pytest.raises(RuntimeError, match=UNTRAINED):
        d.transform(np.zeros((2, 1)))
    d, _ = trained
    retrained = Cls()
    retrained.Train(np.array([[0.0, 1.0], [0.0, 2.0]]), np.array([1]), np.array([0, 1]), 2)
    with pytest.raises(ValueError, match="Trained feature must be an index < X.n_rows"):
        retrained.transform(np.zeros((3, 1)))
    with pytest.raises(ValueError, match=re.escape("X must be a 2D numpy array")):
        d.transform(np.zeros(3))


def test_all_values_missing_keeps_it_untrained():
    d = Cls()
    d.Train(np.full((3, 1), np.nan), np.array([0]), np.array([0, 1, 0]), 2)
    with pytest.raises(RuntimeError, match=UNTRAINED):
        d.transform(np.zeros((1, 1)))


def sklearn_thresholds(X, y, w, criterion, min_leaf, max_depth, max_leaves, min_gain):
    tree = DecisionTreeClassifier(
        criterion=criterion,
        min_samples_leaf=min_leaf,
        max_depth=max_depth,
        max_leaf_nodes=max_leaves,
        min_impurity_decrease=min_gain,
        random_state=0,
    ).fit(X, y, sample_weight=w)
    inner = tree.tree_.children_left != -1
    return np.sort(tree.tree_.threshold[inner])


@pytest.mark.parametrize("criterion", ["gini", "entropy"])
@pytest.mark.parametrize(
    "min_leaf, max_depth, max_leaves, min_gain, weighted",
    [
        (1, None, None, 0.0, False),
        (5, 4, None, 0.0, True),
        (1, None, 8, 0.0, False),
        (3, None, 12, 0.0, True),
        (1, 6, None, 0.01, False),
    ],
)
def test_thresholds_match_scikit_learn(criterion, min_leaf, max_depth, max_leaves, min_gain, weighted):
    rng = np.random.default_rng(42)
    n = 400
    x = rng.permutation(n).astype(np.float32) / 7.0  # distinct values far apart in float32
    y = ((np.sin(x / 5.0) + rng.normal(scale=0.6, size=n)) > 0).astype(np.int64)
    y[rng.random(n) < 0.1] = 2
    w = rng.uniform(0.5, 2.0, n).astype(np.float32) if weighted else None
    X = x.reshape(-1, 1)

    d = Cls(criterion)
    d.Train(X, np.array([0]), y, 3, minLeafSize=min_leaf, minGainSplit=min_gain,
            maxDepth=max_depth or 0, maxLeafNodes=max_leaves or 0, sample_weight=w)
    ours = np.sort(thresholds_of(d, X))
    theirs = sklearn_thresholds(X, y, w, criterion, min_leaf, max_depth, max_leaves, min_gain)
    np.testing.assert_allclose(ours, theirs, rtol=1e-6)
    assert len(ours) > 0
