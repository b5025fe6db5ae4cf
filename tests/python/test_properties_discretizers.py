"""Property-based checks of the four Discretizers classes: whatever the shapes, dtypes, values,
weights, labels, criteria and limits, a call either returns outputs that satisfy the bin
invariants or raises ValueError, IndexError, RuntimeError or TypeError with a message.

Example counts and settings come from property_settings."""


import numpy as np
import pytest
from hypothesis import event, given
from hypothesis import strategies as st

import Discretizers
from property_settings import EXPECTED, PROPERTIES

# Statistics of a right-hand child are the parent's minus the left child's, so they are exact
# only to the rounding of the parent's totals; checks of per-bin sums allow that much.
ROUNDING = 8 * np.finfo(np.float64).eps
WEIGHT_RANGE = 2.0**40
UNTRAINED = "Cannot use discretizer outputs without first training it"

UC = Discretizers.UnivariateClassificationDiscretizer
UR = Discretizers.UnivariateRegressionDiscretizer
CC = Discretizers.CategoricalClassificationDiscretizer
CR = Discretizers.CategoricalRegressionDiscretizer
CLASSES = [UC, UR, CC, CR]
CRITERIA = {
    UC: ["gini", "entropy", "log_loss"],
    CC: ["gini", "entropy", "log_loss"],
    UR: ["squared_error", "mse", "absolute_error", "mae"],
    CR: ["squared_error", "mse", "absolute_error", "mae"],
}
MAX_U64 = 2**64 - 1

SPECIAL = [
    0.0, -0.0, 1.0, -1.0, 0.5, 0.49999997, 2.0, 1.0000001, 1e-7,
    np.nan, np.inf, -np.inf, 3.4e38, -3.4e38, 1e300, -1e300,  # the last two overflow float32
    1e-45, -1e-40, 1e-38,  # subnormal or tiny in float32
]
numbers = st.one_of(
    st.sampled_from(SPECIAL),
    st.floats(-100, 100, width=32),
    st.integers(-3, 3).map(float),  # ties
)
indicators = st.one_of(st.sampled_from([0.0, 1.0]), st.sampled_from([0.0, 1.0]), numbers)
weight_values = st.one_of(
    st.sampled_from([1.0, 1.0, 0.5, 2.0, 0.0, -1.0, np.nan, np.inf, -np.inf, 1e30, 1e-45]),
    st.floats(0.125, 10, width=32),
)
# Unsigned 64-bit arguments: small, huge, and out of range (TypeError).
gains = st.one_of(st.sampled_from([0.0, 1e-7, -1.0, 0.5, np.nan, np.inf, -np.inf, 1e308]),
                  st.floats(0, 1))


def is_classifier(cls):
    return cls in (UC, CC)


def is_univariate(cls):
    return cls in (UC, UR)


def attempt(function, *args, **kwargs):
    """(True, result), or (False, exception) for an exception of the documented types."""
    try:
        with np.errstate(all="ignore"):  # NumPy's own cast warnings are not the module's
            return True, function(*args, **kwargs)
    except EXPECTED as error:
        assert str(error), f"{type(error).__name__} without a message"
        return False, error


@st.composite
def matrices(draw, cls, rows=st.integers(0, 12), cols=st.integers(0, 4)):
    """An (n, m) array of any common dtype and memory layout, as float32 sees it and as given."""
    n, m = draw(rows), draw(cols)
    values = draw(st.lists(indicators if not is_univariate(cls) else numbers,
                           min_size=n * m, max_size=n * m))
    X = np.array(values, dtype=np.float64).reshape(n, m)
    dtype = draw(st.sampled_from(["float64", "float32", "float16", "int64", "uint8", "bool"]))
    with np.errstate(all="ignore"):
        if dtype in ("int64", "uint8", "bool"):
            X = np.clip(np.nan_to_num(X), -100, 100).astype(dtype)
        else:
            X = X.astype(dtype)
    with np.errstate(all="ignore"):
        X32 = X.astype(np.float32)
    layout = draw(st.sampled_from(["C", "F", "strided", "list"]))
    if layout == "F":
        X = np.asfortranarray(X)
    elif layout == "strided":
        X = np.repeat(X, 2, axis=1)[:, ::2]
    elif layout == "list" and n and m:
        X = X.tolist()
    return X, X32


# One fault per faulty case, with the exception it must raise.
FAULTS = {
    "X 1-D": ValueError,
    "X 3-D": ValueError,
    "X text": TypeError,
    "features 2-D": ValueError,
    "feature beyond X": ValueError,
    "y 2-D": ValueError,
    "y length": ValueError,
    "weights 2-D": ValueError,
    "weights length": ValueError,
    "weights text": TypeError,
    "limit negative": TypeError,
    "limit beyond 64 bits": TypeError,
    "limit float": TypeError,
}
UNIVARIATE_FAULTS = {"features empty": IndexError}
CLASSIFICATION_FAULTS = {"label not below numClasses": ValueError, "numClasses 0": ValueError}


def faults_of(cls):
    return sorted(FAULTS | (UNIVARIATE_FAULTS if is_univariate(cls) else {})
                  | (CLASSIFICATION_FAULTS if is_classifier(cls) else {}))


def expected_error(cls, fault):
    return (FAULTS | UNIVARIATE_FAULTS | CLASSIFICATION_FAULTS)[fault]


@st.composite
def training_cases(draw, cls):
    """Arguments of one Train call and the fault injected into them (None for a call whose
    arguments are all acceptable: odd values, weights and limits, but the documented shapes)."""
    fault = draw(st.sampled_from(faults_of(cls))) if draw(st.integers(0, 3)) == 0 else None
    min_cols = 1 if is_univariate(cls) else 0
    X, X32 = draw(matrices(cls, cols=st.integers(min_cols, 4)))
    n, m = X32.shape
    if is_univariate(cls):
        features = draw(st.lists(st.integers(0, m - 1), min_size=1, max_size=3))
    else:
        features = draw(st.lists(st.integers(0, m - 1), max_size=m + 1)) if m else []
    features_dtype = draw(st.sampled_from([np.uint64, np.int64, np.float64]))

    num_classes = draw(st.one_of(st.integers(1 if is_univariate(cls) else 2, 5), st.just(64)))
    if is_classifier(cls):
        y = np.array(draw(st.lists(st.integers(0, num_classes - 1), min_size=n, max_size=n)))
        y = y.astype(draw(st.sampled_from([np.int64, np.uint64, np.float64])))
    else:
        y = np.array(draw(st.lists(numbers, min_size=n, max_size=n)), dtype=np.float64)
        if draw(st.booleans()):
            y = np.nan_to_num(y, posinf=3e38, neginf=-3e38)

    weights = None
    if draw(st.booleans()):
        weights = np.array(draw(st.lists(weight_values, min_size=n, max_size=n)))
        weights = draw(st.sampled_from([weights, list(weights), weights.astype(np.float32)]))

    kwargs = dict(minLeafSize=draw(st.integers(0, 4)), minGainSplit=draw(gains),
                  maxDepth=draw(st.integers(0, 4)), maxLeafNodes=draw(st.integers(0, 6)))
    if draw(st.integers(0, 4)) == 0:  # limits at the ends of the unsigned range
        kwargs[draw(st.sampled_from(sorted(kwargs)[1:] + ["minLeafSize"]))] = draw(
            st.sampled_from([2**31, 2**63, MAX_U64]))
    kwargs["sample_weight"] = weights

    # Inject the fault.
    if fault == "X 1-D":
        X = X32.ravel()
    elif fault == "X 3-D":
        X = X32[None]
    elif fault == "X text":
        X = "X"
    elif fault == "feature beyond X":
        beyond = draw(st.sampled_from([m, m + 1, -1, 2**63]))
        features = [beyond] + features
        features_dtype = {-1: np.int64, 2**63: np.uint64}.get(beyond, features_dtype)
    elif fault == "features empty":
        features = []
    features = np.array(features, dtype=features_dtype)
    if fault == "features 2-D":
        features = features.reshape(-1, 1) if len(features) else np.zeros((1, 1), np.uint64)
    elif fault == "y 2-D":
        y = y.reshape(-1, 1)
    elif fault == "y length":
        y = y[:-1] if n else np.zeros(1, y.dtype)
    elif fault == "weights 2-D":
        weights = np.ones((n, 1))
    elif fault == "weights length":
        weights = np.ones(n + draw(st.sampled_from([1, -1])) if n else 1)
    elif fault == "weights text":
        weights = "heavy"
    elif fault in ("limit negative", "limit beyond 64 bits", "limit float"):
        value = {"limit negative": -1, "limit beyond 64 bits": 2**64, "limit float": 1.0}[fault]
        names = ["minLeafSize", "maxDepth", "maxLeafNodes"] + (["numClasses"] if is_classifier(cls) else [])
        name = draw(st.sampled_from(names))
        if name == "numClasses":
            num_classes = value
        else:
            kwargs[name] = value
    elif fault == "label not below numClasses":
        if n == 0:
            X, X32, y = np.zeros((1, m)), np.zeros((1, m), np.float32), np.zeros(1)
            weights = None
        y = np.asarray(y).astype(np.int64)
        y[draw(st.integers(0, len(y) - 1))] = draw(st.sampled_from([num_classes, 2**40, -1]))
    elif fault == "numClasses 0":
        num_classes = 0
    kwargs["sample_weight"] = weights
    args = [X, features, y] + ([num_classes] if is_classifier(cls) else [])
    return args, kwargs, X32, fault


def clean_case(cls, args, kwargs):
    """True when Train must succeed: no fault, finite targets, positive finite weights within
    WEIGHT_RANGE of each other (a wider range can round a child's weight to 0, see
    test_child_weight_lost_to_rounding)."""
    with np.errstate(all="ignore"):
        weights = kwargs["sample_weight"]
        w = np.ones(1) if weights is None else np.asarray(weights, np.float32).astype(np.float64)
        w = w if len(w) else np.ones(1)
        y = np.asarray(args[2], np.float32)
        return bool(np.all(np.isfinite(w)) and np.all(w > 0) and np.all(np.isfinite(y))
                    and w.max() < WEIGHT_RANGE * w.min())


def check_trained(d, cls, args, kwargs, X32):
    """Every documented invariant of the outputs of a discretizer trained with args and kwargs."""
    with np.errstate(all="ignore"):  # sums of non-finite weights
        check_outputs(d, cls, args, kwargs, X32)


def check_outputs(d, cls, args, kwargs, X32):
    X, features, y = args[:3]
    n = X32.shape[0]
    features = np.asarray(features).astype(np.uint64)
    weights = kwargs["sample_weight"]
    w = np.ones(n) if weights is None else np.asarray(weights, np.float32).astype(np.float64)
    L = d.numLeaves
    leaf_weights = d.getLeafNodeWeights()
    bins = d.getInSampleDiscretizations()
    predictions = d.getBinPredictions()
    assert L >= 1
    assert len(leaf_weights) == len(bins) == L + 1
    assert len(predictions) == (L if is_univariate(cls) else L + 1)
    assert predictions.dtype == (np.uint64 if is_classifier(cls) else np.float32)

    # The bins partition the training samples.
    members = np.concatenate(bins)
    assert members.dtype == np.uint64
    assert np.array_equal(np.sort(members), np.arange(n))
    in_sample = np.empty(n, np.int64)
    for k, indices in enumerate(bins):
        in_sample[indices.astype(np.int64)] = k

    # Limits of growth.
    if kwargs["maxLeafNodes"] > 0:
        assert L <= max(kwargs["maxLeafNodes"], 1)
    if 0 < kwargs["maxDepth"] < 16:
        assert L <= (2 ** kwargs["maxDepth"] if is_univariate(cls) else kwargs["maxDepth"] + 1)
    if L > 1:
        assert all(len(b) >= kwargs["minLeafSize"] for b in bins[:L])

    # Weights per bin, exact up to the rounding of the total weight.
    finite_weights = bool(np.all(np.isfinite(w)))
    total_weight = np.sum(np.abs(w)) + 1.0
    for k, indices in enumerate(bins):
        chosen = w[indices.astype(np.int64)]
        if finite_weights:
            assert abs(leaf_weights[k] - np.sum(chosen)) <= ROUNDING * total_weight, (k, leaf_weights)

    # Mapping the training matrix again gives the same bins.
    bins_again = d.transform(X)
    assert bins_again.dtype == np.uint64 and bins_again.shape == (n,)
    assert np.all(bins_again <= L)
    if is_univariate(cls):
        v = X32[:, features[0]].astype(np.float64)
        finite = np.isfinite(v)
        assert np.array_equal(np.flatnonzero(~finite), np.sort(bins[L]))
        assert np.array_equal(bins_again, in_sample)
        for k in range(L - 1):  # regular bins are ordered by value
            if len(bins[k]) and len(bins[k + 1]):
                assert v[bins[k].astype(np.int64)].max() < v[bins[k + 1].astype(np.int64)].min()
    else:
        assert len(bins[L]) == 0
        active = (X32[:, features] >= 0.5).any(axis=1) if len(features) else np.zeros(n, bool)
        assert np.array_equal(bins_again[active], in_sample[active])
        assert np.all(bins_again[~active] == L)

    # Predictions.
    positive = np.all(np.isfinite(w)) and np.all(w > 0)
    if is_classifier(cls):
        labels = np.asarray(y).astype(np.uint64)
        assert np.all(predictions[:L] < args[3])
        if positive:
            for k in range(L):
                idx = bins[k].astype(np.int64)
                totals = np.bincount(labels[idx].astype(np.int64), w[idx], minlength=args[3])
                assert totals[predictions[k]] >= totals.max() - ROUNDING * total_weight
    else:
        targets = np.asarray(y, np.float32)
        if not is_univariate(cls):
            assert predictions[L] == 0.0
        if positive and np.all(np.isfinite(targets)):
            total = np.sum(np.abs(w * targets.astype(np.float64)))
            for k in range(L):
                idx = bins[k].astype(np.int64)
                chosen = targets[idx]
                assert np.isfinite(predictions[k])
                if len(chosen):  # within the bin's targets, up to the rounding of the totals
                    slack = ROUNDING * total / np.sum(w[idx]) + 4 * np.spacing(np.abs(chosen).max())
                    assert chosen.min() - slack <= predictions[k] <= chosen.max() + slack


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@PROPERTIES
@given(data=st.data())
def test_train_holds_invariants_or_raises(cls, data):
    args, kwargs, X32, fault = data.draw(training_cases(cls))
    d = cls(data.draw(st.sampled_from(CRITERIA[cls])))
    ok, error = attempt(d.Train, *args, **kwargs)
    event(f"Train with {fault or 'no fault'}: " + ("returned" if ok else type(error).__name__))
    if fault is not None:
        assert not ok and type(error) is expected_error(cls, fault), (fault, error)
    elif clean_case(cls, args, kwargs):
        assert ok, error
    if not ok:
        with pytest.raises(RuntimeError, match=UNTRAINED):
            d.getLeafNodeWeights()  # a fresh object that failed to train stays untrained
        return
    if is_univariate(cls):
        column = X32[:, np.asarray(args[1]).astype(np.uint64)[0]]
        if not np.any(np.isfinite(column.astype(np.float64))):
            for method in (d.getLeafNodeWeights, d.getInSampleDiscretizations, d.getBinPredictions):
                with pytest.raises(RuntimeError, match=UNTRAINED):
                    method()
            return
    check_trained(d, cls, args, kwargs, X32)


@st.composite
def valid_training(draw, cls):
    """A training call that succeeds: finite values, positive weights, labels below the count."""
    n = draw(st.integers(1, 30))
    m = draw(st.integers(1, 4))
    rng = np.random.default_rng(draw(st.integers(0, 2**32 - 1)))
    if is_univariate(cls):
        X = rng.integers(-5, 6, size=(n, m)).astype(np.float64)
    else:
        X = (rng.random((n, m)) < 0.4).astype(np.float64)
    y = rng.integers(0, 3, n) if is_classifier(cls) else rng.normal(size=n).astype(np.float32)
    args = [X, np.arange(m)[::-1].copy(), y] + ([3] if is_classifier(cls) else [])
    kwargs = dict(minLeafSize=1, minGainSplit=0.0, maxDepth=0, maxLeafNodes=0,
                  sample_weight=rng.uniform(0.5, 2, n))
    return args, kwargs


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@PROPERTIES
@given(data=st.data())
def test_transform_of_any_matrix(cls, data):
    args, kwargs = data.draw(valid_training(cls))
    d = cls()
    d.Train(*args, **kwargs)
    L = d.numLeaves
    X, X32 = data.draw(matrices(cls, rows=st.integers(0, 20), cols=st.integers(0, 6)))
    odd = data.draw(st.integers(0, 9)) == 0
    if odd:
        X = data.draw(st.sampled_from([X32.ravel(), X32[None], "text", None]))
    ok, bins = attempt(d.transform, X)
    event("transform: " + ("returned" if ok else type(bins).__name__))
    if not ok:
        if not odd:  # a matrix too narrow for the trained features
            assert type(bins) is (ValueError if is_univariate(cls) else IndexError), bins
        return
    assert bins.dtype == np.uint64 and bins.shape == (X32.shape[0],)
    assert np.all(bins <= L)
    if is_univariate(cls):
        v = X32[:, args[1][0]].astype(np.float64)
        finite = np.isfinite(v)
        assert np.all(bins[~finite] == L) and np.all(bins[finite] < L)
        order = np.argsort(v[finite], kind="stable")
        assert np.all(np.diff(bins[finite][order].astype(np.int64)) >= 0)  # monotone in value


operations = st.sampled_from(["train", "train", "transform", "outputs", "set_leaves"])


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@PROPERTIES
@given(data=st.data())
def test_object_survives_any_call_sequence(cls, data):
    """Retraining, failed training, overwritten numLeaves and mapping in any order."""
    d = cls(data.draw(st.sampled_from(CRITERIA[cls])))
    for operation in data.draw(st.lists(operations, min_size=1, max_size=6)):
        if operation == "train":
            args, kwargs, _, _ = data.draw(training_cases(cls))
            attempt(d.Train, *args, **kwargs)
        elif operation == "transform":
            X, X32 = data.draw(matrices(cls))
            ok, bins = attempt(d.transform, X)
            if ok:
                assert bins.shape == (X32.shape[0],)
                assert np.all(bins < len(d.getLeafNodeWeights()))
        elif operation == "outputs":
            ok, leaf_weights = attempt(d.getLeafNodeWeights)
            if ok:
                assert len(d.getInSampleDiscretizations()) == len(leaf_weights)
                assert len(d.getBinPredictions()) in (len(leaf_weights) - 1, len(leaf_weights))
        else:
            value = data.draw(st.one_of(st.integers(0, 10), st.sampled_from([MAX_U64, -1, 2**64])))
            ok, _ = attempt(setattr, d, "numLeaves", value)
            assert d.numLeaves == value or not ok


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@PROPERTIES
@given(criterion=st.one_of(st.text(max_size=20), st.sampled_from(
    [" GINI\t", "\nLog_Loss ", "MAE", " Squared_Error\r\n", "mse\x00", "gini\u00a0", "entropy"]
)))
def test_any_criterion_string(cls, criterion):
    normalized = criterion.strip(" \t\n\v\f\r")
    normalized = "".join(c.lower() if "A" <= c <= "Z" else c for c in normalized)
    ok, error = attempt(cls, criterion)
    if ok:
        assert normalized in CRITERIA[cls]
    elif isinstance(error, ValueError):
        assert normalized not in CRITERIA[cls]
        message = str(error)
        if "\x00" in normalized:  # the C++ message ends at the first NUL character
            assert message.endswith("(got '" + normalized.split("\x00")[0])
        else:
            assert message.endswith(f"(got '{normalized}')")
    else:  # text that cannot be encoded as UTF-8 (lone surrogates)
        assert isinstance(error, TypeError)
        with pytest.raises(UnicodeEncodeError):
            criterion.encode()


# --- Cases the properties found, kept as plain tests ---


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_samples_without_features(cls):
    """X of shape (3, 0) is refused without reading it (the copy of a matrix without rows once
    formed a reference through a null pointer, which the sanitizer build reports)."""
    d = cls()
    args = [np.zeros((3, 0)), np.array([0]), np.zeros(3)] + ([2] if is_classifier(cls) else [])
    if is_univariate(cls):
        with pytest.raises(ValueError, match=r"features\(0\) must be < X.n_rows"):
            d.Train(*args)
    else:
        with pytest.raises(ValueError, match="feature index out of range for X"):
            d.Train(*args)
        d.Train(np.zeros((3, 0)), np.array([], np.uint64), *args[2:])
        assert d.transform(np.zeros((2, 0))).tolist() == [d.numLeaves] * 2


@pytest.mark.xfail(strict=True, raises=RuntimeError,
                   reason="a right-hand child's weight is its parent's minus the left child's, "
                          "which rounds to 0 here although every weight is positive")
def test_child_weight_lost_to_rounding():
    d = UR("squared_error")
    d.Train(np.array([[0.0], [1.0]]), np.array([0]), np.array([0.0, 1e15]),
            sample_weight=np.array([1e30, 1.0]))
    assert min(d.getLeafNodeWeights()[:-1]) > 0


@pytest.mark.xfail(strict=True, raises=AssertionError,
                   reason="a right-hand child's sum of w*y is its parent's minus the left "
                          "child's, which rounds to 0 here, so the bin of target 1 predicts 0")
def test_child_targets_lost_to_rounding():
    d = UR("squared_error")
    d.Train(np.array([[0.0], [1.0]]), np.array([0]), np.array([1e20, 1.0]))
    assert d.getBinPredictions().tolist() == [np.float32(1e20), 1.0]
