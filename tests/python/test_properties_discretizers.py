"""Property-based checks of the four Discretizers classes: whatever the shapes, dtypes, values,
weights, labels, criteria and limits, a call either returns outputs that satisfy the bin
invariants or raises ValueError, IndexError, RuntimeError or TypeError with a message.

PROPERTY_EXAMPLES sets the number of examples per property (200 by default; the sanitizer run
uses fewer). Examples are derandomized, so every run tries the same inputs."""

import os

import numpy as np
import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import Discretizers

PROPERTIES = settings(
    max_examples=int(os.environ.get("PROPERTY_EXAMPLES", "200")),
    derandomize=True,
    database=None,
    deadline=None,
    suppress_health_check=[HealthCheck.too_slow, HealthCheck.data_too_large],
)
EXPECTED = (ValueError, IndexError, RuntimeError, TypeError)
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
limits = st.one_of(st.integers(0, 5), st.sampled_from([2**31, 2**63, MAX_U64, -1, MAX_U64 + 1]))
gains = st.one_of(st.sampled_from([0.0, 1e-7, -1.0, 0.5, np.nan, np.inf, -np.inf, 1e308]),
                  st.floats(0, 1))


def is_classifier(cls):
    return cls in (UC, CC)


def is_univariate(cls):
    return cls in (UC, UR)


def attempt(function, *args, **kwargs):
    """(True, result), or (False, exception) for an exception of the documented types."""
    try:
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
    layout = draw(st.sampled_from(["C", "F", "strided"]))
    if layout == "F":
        X = np.asfortranarray(X)
    elif layout == "strided":
        X = np.repeat(X, 2, axis=1)[:, ::2]
    with np.errstate(all="ignore"):
        return X, X.astype(np.float32)


@st.composite
def training_cases(draw, cls):
    """Arguments of one Train call: mostly well formed, some with wrong shapes or lengths."""
    X, X32 = draw(matrices(cls))
    n, m = X32.shape
    if is_univariate(cls):
        features = draw(st.lists(st.integers(0, m + 1), min_size=0, max_size=3))
    else:
        features = draw(st.lists(st.integers(0, m + 1), min_size=0, max_size=m + 1))
    features = np.array(features, dtype=draw(st.sampled_from([np.uint64, np.int64, np.float64])))
    if draw(st.integers(0, 9)) == 0:
        features = draw(st.sampled_from([features.reshape(-1, 1), np.array([-1]), np.array([2**63])]))

    n_y = draw(st.sampled_from([n, n, n, n, n + 1, max(n - 1, 0)]))
    num_classes = draw(st.one_of(st.integers(0, 5), st.integers(1, 64)))
    if is_classifier(cls):
        top = max(num_classes - 1, 0) if draw(st.integers(0, 4)) else num_classes + 1
        y = np.array(draw(st.lists(st.integers(0, top), min_size=n_y, max_size=n_y)), np.int64)
        if n_y and draw(st.integers(0, 19)) == 0:
            y[0] = -1  # wraps to a huge label
        y = y.astype(draw(st.sampled_from([np.int64, np.uint64, np.float64])))
    else:
        y = np.array(draw(st.lists(numbers, min_size=n_y, max_size=n_y)), dtype=np.float64)
        if draw(st.booleans()):
            y = np.nan_to_num(y, posinf=3e38, neginf=-3e38)
    if draw(st.integers(0, 19)) == 0:
        y = y.reshape(-1, 1)

    weights = None
    if draw(st.booleans()):
        n_w = draw(st.sampled_from([n, n, n, n + 1]))
        weights = np.array(draw(st.lists(weight_values, min_size=n_w, max_size=n_w)))
        weights = draw(st.sampled_from([weights, list(weights), weights.astype(np.float32)]))
        if draw(st.integers(0, 19)) == 0:
            weights = draw(st.sampled_from([np.asarray(weights).reshape(-1, 1), "heavy", 3.0]))

    kwargs = dict(minLeafSize=draw(limits), minGainSplit=draw(gains), maxDepth=draw(limits),
                  maxLeafNodes=draw(limits), sample_weight=weights)
    if draw(st.integers(0, 4)):  # mostly the ordinary range of limits
        kwargs.update(minLeafSize=draw(st.integers(0, 4)), maxDepth=draw(st.integers(0, 4)),
                      maxLeafNodes=draw(st.integers(0, 6)))
    args = [X, features, y] + ([num_classes] if is_classifier(cls) else [])
    return args, kwargs, X32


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

    # Weights per bin.
    for k, indices in enumerate(bins):
        chosen = w[indices.astype(np.int64)]
        scale = np.sum(np.abs(chosen[np.isfinite(chosen)])) + 1.0
        assert np.isclose(leaf_weights[k], np.sum(chosen), rtol=1e-9, atol=1e-9 * scale,
                          equal_nan=True) or not np.all(np.isfinite(chosen)), (k, leaf_weights)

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
                assert totals[predictions[k]] >= totals.max() * (1 - 1e-9)
    else:
        targets = np.asarray(y, np.float32)
        if not is_univariate(cls):
            assert predictions[L] == 0.0
        if positive and np.all(np.isfinite(targets)):
            for k in range(L):
                chosen = targets[bins[k].astype(np.int64)]
                assert np.isfinite(predictions[k])
                if len(chosen):
                    assert chosen.min() <= predictions[k] <= chosen.max()


def train(cls, criterion, args, kwargs):
    d = cls(criterion)
    ok, _ = attempt(d.Train, *args, **kwargs)
    return d, ok


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@PROPERTIES
@given(data=st.data())
def test_train_holds_invariants_or_raises(cls, data):
    args, kwargs, X32 = data.draw(training_cases(cls))
    d, ok = train(cls, data.draw(st.sampled_from(CRITERIA[cls])), args, kwargs)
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
    if data.draw(st.integers(0, 9)) == 0:
        X = data.draw(st.sampled_from([X.ravel(), X.reshape(1, *X.shape), "text", None]))
    ok, bins = attempt(d.transform, X)
    if not ok:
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
            args, kwargs, _ = data.draw(training_cases(cls))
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
