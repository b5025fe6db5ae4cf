"""CategoricalClassificationDiscretizer and CategoricalRegressionDiscretizer: signatures, criteria,
argument checks, per-bin outputs, mapping and a brute-force NumPy oracle for the first split."""

import re

import numpy as np
import pytest

import Discretizers

UNTRAINED = "Cannot use discretizer outputs without first training it"
CLASSIFICATION = Discretizers.CategoricalClassificationDiscretizer
REGRESSION = Discretizers.CategoricalRegressionDiscretizer
KINDS = ["classification", "regression"]


def make(kind, criterion=None):
    cls = CLASSIFICATION if kind == "classification" else REGRESSION
    return cls() if criterion is None else cls(criterion)


def train(kind, d, X, features, y, numClasses=3, **kwargs):
    """Train with the class's own argument list; numClasses only for classification."""
    if kind == "classification":
        d.Train(X, features, y, numClasses, **kwargs)
    else:
        d.Train(X, features, y, **kwargs)


def one_hot_data(kind, n=60, k=5, seed=0):
    """Multi-hot indicators (some samples with none) with labels or targets."""
    rng = np.random.default_rng(seed)
    X = (rng.random((n, k)) < 0.3).astype(np.float64)
    y = rng.integers(0, 3, n) if kind == "classification" else rng.normal(size=n) * 10
    return X, y


@pytest.fixture(params=KINDS)
def kind(request):
    return request.param


@pytest.fixture
def trained(kind):
    X, y = one_hot_data(kind)
    d = make(kind)
    train(kind, d, X, np.arange(X.shape[1]), y)
    return kind, d, X


@pytest.mark.parametrize(
    "cls, criterion, y_type, num_classes, prediction",
    [
        (CLASSIFICATION, "'gini'", "uint64", "numClasses: int, ", "uint64"),
        (REGRESSION, "'squared_error'", "float32", "", "float32"),
    ],
    ids=KINDS,
)
def test_signature_texts(cls, criterion, y_type, num_classes, prediction):
    self = f"self: Discretizers.{cls.__name__}"
    expected = {
        "__init__": f"({self}, criterion: str = {criterion}) -> None",
        "Train": f"({self}, X: numpy.ndarray[numpy.float32], "
        f"features: numpy.ndarray[numpy.uint64], y: numpy.ndarray[numpy.{y_type}], "
        f"{num_classes}minLeafSize: int = 1, minGainSplit: float = 1e-07, maxDepth: int = 0, "
        "maxLeafNodes: int = 0, sample_weight: object = None) -> None",
        "getLeafNodeWeights": f"({self}) -> list",
        "transform": f"({self}, X: numpy.ndarray[numpy.float32]) -> numpy.ndarray[numpy.uint64]",
        "getInSampleDiscretizations": f"({self}) -> list",
        "getBinPredictions": f"({self}) -> numpy.ndarray[numpy.{prediction}]",
    }
    for name, text in expected.items():
        assert getattr(cls, name).__doc__ == name + text + "\n"
    owner = f"Discretizers.{cls.__name__}"
    assert cls.numLeaves.fget.__doc__ == f"(arg0: {owner}) -> int\n"
    assert cls.numLeaves.fset.__doc__ == f"(arg0: {owner}, arg1: int) -> None\n"


def test_categorical_classes_are_registered_last():
    names = [name for name in vars(Discretizers) if name.endswith("Discretizer")]
    assert names[-2:] == [CLASSIFICATION.__name__, REGRESSION.__name__]


# Gini peels off category 0 first, entropy category 2 (one split allowed).
CRITERION_X = np.eye(3)[[2, 1, 1, 1, 2, 0, 1]]
CRITERION_Y = np.array([0, 1, 2, 1, 1, 2, 1])
# Squared error peels off category 0 first (means 2, 17.5, 11), absolute error category 1
# (medians 20, 2, 11).
REGRESSION_X = np.array([[1, 0], [1, 0], [0, 1], [0, 1], [0, 0]])
REGRESSION_Y = np.array([1, 3, 10, 20, 11])
REGRESSION_W = np.array([1, 1, 1, 3, 1])


@pytest.mark.parametrize(
    "criterion, first_bin",
    [(None, [5]), ("gini", [5]), ("entropy", [0, 4]), ("  LOG_loss\n", [0, 4])],
)
def test_classification_criterion_strings(criterion, first_bin):
    d = make("classification", criterion)
    d.Train(CRITERION_X, np.arange(3), CRITERION_Y, 3, maxDepth=1)
    assert d.getInSampleDiscretizations()[0].tolist() == first_bin


@pytest.mark.parametrize(
    "criterion, predictions",
    [
        (None, [2, 17.5, 11, 0]),
        ("mse", [2, 17.5, 11, 0]),
        ("Squared_Error", [2, 17.5, 11, 0]),
        (" MAE ", [20, 2, 11, 0]),
        ("absolute_error", [20, 2, 11, 0]),
    ],
)
def test_regression_criterion_strings(criterion, predictions):
    d = make("regression", criterion)
    d.Train(REGRESSION_X, np.arange(2), REGRESSION_Y, sample_weight=REGRESSION_W)
    assert d.getBinPredictions().tolist() == predictions


@pytest.mark.parametrize(
    "kind, criterion, expected",
    [
        ("classification", "mse", "'gini', 'entropy', or 'log_loss'"),
        ("classification", " \t", "'gini', 'entropy', or 'log_loss'"),
        ("regression", " GINI", "'squared_error' or 'absolute_error'"),
        ("regression", "", "'squared_error' or 'absolute_error'"),
    ],
)
def test_unknown_criterion_quotes_the_normalised_string(kind, criterion, expected):
    message = f"criterion must be {expected} (got '{criterion.strip().lower()}')"
    with pytest.raises(ValueError, match=re.escape(message)):
        make(kind, criterion)


# Each case breaks one argument and every argument checked after it, so the message shows that
# this argument is checked first. Breakers run from the last check back, so that where two
# break the same argument, the earlier check's breakage is the one left.
ARGUMENT_ERRORS = [
    ("X", "X must be a 2D numpy array with shape (N_samples, N_features)"),
    ("features", "features must be a 1D numpy array"),
    ("y", "y must be a 1D numpy array"),
    ("y_length", "y length must match X.shape[0]"),
    ("sample_weight", "sample_weights must be a 1D numpy array"),
    ("sample_weight_length", "sample_weights length must match X.shape[0]"),
    ("feature_index", "feature index out of range for X"),
]


@pytest.mark.parametrize(
    "broken, message", ARGUMENT_ERRORS, ids=[name for name, _ in ARGUMENT_ERRORS]
)
def test_train_argument_errors_in_order(kind, broken, message):
    X, y = one_hot_data(kind, n=6, k=3)
    args = {"X": X, "features": np.array([0, 2]), "y": y, "sample_weight": np.ones(6)}
    breakers = {
        "X": lambda a: a.update(X=X[:, 0]),
        "features": lambda a: a.update(features=np.array([[0, 2]])),
        "y": lambda a: a.update(y=y[:, None]),
        "y_length": lambda a: a.update(y=y[:5]),
        "sample_weight": lambda a: a.update(sample_weight=2.0),
        "sample_weight_length": lambda a: a.update(sample_weight=[1.0] * 7),
        "feature_index": lambda a: a.update(features=np.array([0, 3])),
    }
    names = [name for name, _ in ARGUMENT_ERRORS]
    for name in reversed(names[names.index(broken) :]):
        breakers[name](args)
    d = make(kind)
    with pytest.raises(ValueError, match=re.escape(message)):
        train(kind, d, args["X"], args["features"], args["y"], sample_weight=args["sample_weight"])
    with pytest.raises(RuntimeError, match=UNTRAINED):
        d.getLeafNodeWeights()


def test_num_classes_is_required():
    X, y = one_hot_data("classification", n=6)
    with pytest.raises(TypeError):
        CLASSIFICATION().Train(X, np.arange(5), y)


@pytest.mark.parametrize(
    "num_classes, y, message",
    [
        (1, [0, 0, 0], "numClasses must be >= 2"),
        (0, [0, 0, 0], "numClasses must be >= 2"),
        (
            2,
            [0, 1, 2],
            "CategoricalClassificationDiscretizer::Train(): label 2 of sample 2 is not below "
            "numClasses (2)",
        ),
    ],
)
def test_num_classes_and_labels_are_checked(num_classes, y, message):
    with pytest.raises(ValueError, match=re.escape(message)):
        CLASSIFICATION().Train(np.eye(3), np.arange(3), np.array(y), num_classes)


def test_outputs_cover_every_bin_with_an_empty_missing_bin(trained):
    kind, d, X = trained
    n_leaves = d.numLeaves
    predictions = d.getBinPredictions()
    weights = d.getLeafNodeWeights()
    bins = d.getInSampleDiscretizations()
    assert n_leaves >= 2
    assert predictions.dtype == (np.uint64 if kind == "classification" else np.float32)
    assert len(predictions) == len(weights) == len(bins) == n_leaves + 1
    assert predictions[-1] == 0 and weights[-1] == 0.0 and bins[-1].size == 0
    assert all(b.dtype == np.uint64 for b in bins)
    assert sorted(np.concatenate(bins).tolist()) == list(range(len(X)))
    assert weights[:-1] == [float(len(b)) for b in bins[:-1]]


def test_transform_matches_training_bins_and_sends_inactive_rows_to_missing(trained):
    _, d, X = trained
    bin_of_sample = {int(i): b for b, indices in enumerate(d.getInSampleDiscretizations())
                     for i in indices}
    expected = [bin_of_sample[i] if X[i].max() >= 0.5 else d.numLeaves for i in range(len(X))]
    bins = d.transform(X)
    assert bins.dtype == np.uint64
    assert bins.tolist() == expected
    assert (X.max(axis=1) < 0.5).any(), "the data must hold samples without a category"

    rng = np.random.default_rng(1)
    other = np.where(rng.random((200, X.shape[1])) < 0.4, 1.0, np.nan)
    assert d.transform(other).max() <= d.numLeaves


def test_narrower_X_than_a_trained_row_is_an_index_error(kind):
    X, y = one_hot_data(kind, n=20, k=4)
    X[:, 3] = 0.0
    d = make(kind)
    train(kind, d, X, np.array([3, 0, 1]), y)
    narrow = np.zeros((1, 2), dtype=np.float32)  # row 3 is the first one scanned
    with pytest.raises(IndexError, match=re.escape("Mat::operator(): index out of bounds")):
        d.transform(narrow)


def test_num_leaves_property(trained):
    kind, d, X = trained
    assert make(kind).numLeaves == 0
    n_leaves = d.numLeaves
    assert n_leaves == len(d.getBinPredictions()) - 1
    bins = d.transform(X)
    d.numLeaves = 7
    assert d.numLeaves == 7
    assert d.transform(X).tolist() == bins.tolist()
    assert len(d.getBinPredictions()) == n_leaves + 1
    with pytest.raises(TypeError):
        d.numLeaves = -1


@pytest.mark.parametrize(
    "method", ["getLeafNodeWeights", "getInSampleDiscretizations", "getBinPredictions"]
)
def test_outputs_require_training(kind, method):
    d = make(kind)
    with pytest.raises(RuntimeError, match=UNTRAINED):
        getattr(d, method)()
    with pytest.raises(RuntimeError, match=UNTRAINED):
        d.transform(np.eye(2))
    with pytest.raises(ValueError, match=re.escape("X must be a 2D numpy array")):
        d.transform(np.ones(3))


# ---- brute-force oracle for the first split ------------------------------------------------


def weighted_median(values, weights):
    order = np.argsort(values, kind="stable")
    v, w = values[order], weights[order]
    half = w.sum() * 0.5
    before = np.concatenate([[0.0], np.cumsum(w)[:-1]])
    k = int(np.argmax(before + w > half))
    if k >= 1 and abs(before[k] - half) <= 1e-12:
        return (v[k - 1] + v[k]) * 0.5
    return v[k]


def statistics(criterion, y, w, n_classes=3):
    """(impurity, prediction) of one side from the definitions."""
    total = w.sum()
    if criterion in ("gini", "entropy"):
        per_class = np.bincount(y, weights=w, minlength=n_classes)
        p = per_class[per_class > 0] / total
        impurity = 1 - (p**2).sum() if criterion == "gini" else -(p * np.log2(p)).sum()
        return impurity, int(np.argmax(per_class))
    if criterion == "squared_error":
        mean = (w * y).sum() / total
        return (w * (y - mean) ** 2).sum() / total, mean
    median = weighted_median(y, w)
    return (w * np.abs(y - median)).sum() / total, median


@pytest.mark.parametrize("criterion", ["gini", "entropy", "squared_error", "absolute_error"])
def test_first_split_matches_brute_force(criterion):
    kind = "classification" if criterion in ("gini", "entropy") else "regression"
    rng = np.random.default_rng(42)
    checked = 0
    for _ in range(40):
        X, y = one_hot_data(kind, n=50, k=6, seed=int(rng.integers(1 << 30)))
        w = rng.uniform(0.1, 2.0, len(y)).astype(np.float32).astype(np.float64)
        if kind == "regression":
            y = y.astype(np.float32).astype(np.float64)
        parent, _ = statistics(criterion, y, w)
        gains = []
        for f in range(X.shape[1]):
            on = X[:, f] >= 0.5
            if on.all() or not on.any():
                gains.append(-np.inf)
                continue
            children = [statistics(criterion, y[s], w[s])[0] * w[s].sum() for s in (on, ~on)]
            gains.append(parent - sum(children) / w.sum())
        ranked = sorted(gains, reverse=True)
        if ranked[0] < 1e-6 or ranked[0] - ranked[1] < 1e-9:
            continue  # no clear winner: ties are settled by rounding
        best = int(np.argmax(gains))
        on = np.flatnonzero(X[:, best] >= 0.5)

        d = make(kind, criterion)
        train(kind, d, X, np.arange(X.shape[1]), y, maxDepth=1, sample_weight=w)
        bins = d.getInSampleDiscretizations()
        assert d.numLeaves == 2
        assert bins[0].tolist() == on.tolist()
        assert bins[1].tolist() == np.flatnonzero(X[:, best] < 0.5).tolist()
        expected_prediction = statistics(criterion, y[on], w[on])[1]
        assert d.getBinPredictions()[0] == pytest.approx(expected_prediction, rel=1e-6)
        assert d.getLeafNodeWeights()[0] == pytest.approx(w[on].sum(), rel=1e-12)
        checked += 1
    assert checked >= 20
