"""Property-based checks of OrvexTrees and Rebranch: fitting, prediction and refinement of fitted,
hand-built and deliberately broken trees either return valid outputs and keep a well-formed tree,
or raise ValueError, IndexError, RuntimeError or TypeError with a message. Calls with one injected
fault raise the exception type documented for it; calls without one succeed. A refinement rejected
by its argument checks leaves the tree exactly as it was; one that fails later keeps a tree whose
changed nodes carry valid routings and that still predicts wherever it predicted before.

Example counts and settings come from property_settings."""

import math
import re

import numpy as np
import pytest
from hypothesis import event, given
from hypothesis import strategies as st

import Discretizers
from property_settings import EXPECTED, PROPERTIES
import OrvexTrees
import Rebranch

Clf = OrvexTrees.ClassificationOrvexTree
Reg = OrvexTrees.RegressionOrvexTree
MAX_U64 = 2**64 - 1

SPECIAL = [0.0, -0.0, 1.0, -1.0, 0.5, 2.0, np.nan, np.inf, -np.inf, 3.4e38, -3.4e38, 1e300,
           1e-45, -1e-40]
numbers = st.one_of(st.sampled_from(SPECIAL), st.floats(-10, 10, width=32),
                    st.integers(-3, 3).map(float))
finite_numbers = st.one_of(st.sampled_from([0.0, 1.0, -1.0, 3.4e38, -3.4e38, 1e-45]),
                           st.floats(-10, 10, width=32))
# Weights Rebranch accepts as they are; fit accepts the finite non-negative ones.
weight_values = st.one_of(st.sampled_from([1.0, 2.0, 0.0, 1e30, 1e-45, -1.0, np.nan, np.inf]),
                          st.floats(0.125, 4, width=32))
fit_weight_values = st.one_of(st.sampled_from([1.0, 2.0, 0.0, 1e30, 1e-45]),
                              st.floats(0.125, 4, width=32))


def attempt(function, *args, **kwargs):
    """(True, result), or (False, exception) for an exception of the documented types."""
    try:
        with np.errstate(all="ignore"):  # NumPy's own cast warnings are not the module's
            return True, function(*args, **kwargs)
    except EXPECTED as error:
        assert str(error), f"{type(error).__name__} without a message"
        return False, error


def outcome(name, fault, ok, error):
    """Records how a call ended, for --hypothesis-show-statistics."""
    event(f"{name} with {fault or 'no fault'}: " + ("returned" if ok else type(error).__name__))


def as_float32(X):
    with np.errstate(all="ignore"):
        return np.asarray(X, dtype=np.float32)


def sometimes(draw, one_in):
    return draw(st.integers(0, one_in - 1)) == 0


# --- Structure checks ---


def reachable(tree_dict):
    """Ids reachable from the root with their depth; asserts that no node is reached twice."""
    nodes, depth, stack = tree_dict["nodes"], {}, [(tree_dict["root"], 0)]
    while stack:
        node, level = stack.pop()
        assert node < len(nodes) and node not in depth, f"node {node} reached twice or missing"
        depth[node] = level
        stack.extend((child, level + 1) for child in nodes[node]["children"])
    return depth


def assert_valid_routing(node):
    """An installed routing of the refinement: one feature, one bin map entry per bin."""
    n_children = len(node["children"])
    assert node["num_partitions"] == n_children
    assert len(node["routing_features"]) == 1
    assert node["routing"] == "univariate"
    assert len(node["bin_to_partition"]) == len(node["thresholds"]) + 1
    assert all(p < n_children for p in node["bin_to_partition"])
    assert node["thresholds"][-1] == math.inf
    assert all(a < b for a, b in zip(node["thresholds"], node["thresholds"][1:]))


def shape_of(tree_dict):
    return tree_dict["root"], [(n["is_leaf"], n["children"]) for n in tree_dict["nodes"]]


def routing_of(node):
    return {key: node.get(key) for key in
            ("num_partitions", "routing_features", "bin_to_partition", "routing", "thresholds",
             "bin_categories")}


def check_predictions(tree, X):
    """Outputs of a tree that can predict X: leaves, classes or values, probabilities."""
    tree_dict = tree.to_dict()
    n = X.shape[0]
    leaves = tree.apply(X)
    assert leaves.dtype == np.uint64 and leaves.shape == (n,)
    depth = reachable(tree_dict)
    assert all(int(leaf) in depth and tree_dict["nodes"][int(leaf)]["is_leaf"] for leaf in leaves)
    if isinstance(tree, Clf):
        predicted = tree.predict(X)
        probabilities = tree.predict_proba(X)
        assert predicted.shape == (n,) and probabilities.shape == (n, tree.n_classes)
        assert np.all((0 <= predicted) & (predicted < tree.n_classes))
        for i, leaf in enumerate(leaves):
            weights = tree_dict["nodes"][int(leaf)]["class_weights"]
            if np.all(np.isfinite(weights)):
                assert predicted[i] == int(np.argmax(weights))
        return probabilities
    values = tree.predict(X)
    assert values.shape == (n,) and values.dtype == np.float64
    np.testing.assert_array_equal(values, [tree_dict["nodes"][int(leaf)]["value"] for leaf in leaves])
    return values


# --- Construction, fitting and prediction ---

CONSTRUCTOR_FAULTS = {
    "unknown criterion": ValueError,
    "limit below its minimum": ValueError,
    "limit beyond 64 bits": ValueError,
    "limit float": TypeError,
    "limit bool": TypeError,
    "limit text": TypeError,
    "gain negative": ValueError,
    "gain not finite": ValueError,
}
FIT_FAULTS = {
    "X 1-D": ValueError,
    "X text": TypeError,
    "X without samples": ValueError,
    "X without features": ValueError,
    "y length": ValueError,
    "y 2-D": ValueError,
    "y text": TypeError,
    "bad response": ValueError,  # a label that is not a class index, or a target not finite
    "weight negative or not finite": ValueError,
    "weights length": ValueError,
    "weights all zero": ValueError,
    "weights text": TypeError,
}
LIMITS = {  # name: (smallest accepted value, None allowed, ordinary values)
    "max_depth": (1, True, [None, 1, 2, 3]),
    "min_samples_split": (2, False, [2, 3, 5]),
    "min_samples_leaf": (1, False, [1, 2, 4]),
    "max_branches": (2, True, [None, 2, 3]),
    "max_routing_depth": (1, True, [None, 1, 2]),
}


@st.composite
def tree_settings(draw, classification):
    """Constructor arguments and the fault injected into them, if any."""
    fault = draw(st.sampled_from(sorted(CONSTRUCTOR_FAULTS))) if sometimes(draw, 5) else None
    criteria = ["gini", "entropy", " Log_Loss "] if classification else [
        "squared_error", "mse", "absolute_error", "MAE"]
    kwargs = {name: draw(st.sampled_from(ordinary)) for name, (_, _, ordinary) in LIMITS.items()}
    kwargs |= dict(criterion=draw(st.sampled_from(criteria)),
                   min_routing_gain=draw(st.sampled_from([1e-7, 0.0, 0.1])),
                   min_impurity_decrease=draw(st.sampled_from([0.0, 0.0, 0.01])))
    if classification:
        kwargs["n_classes"] = draw(st.sampled_from([None, None, 4, np.int64(6)]))
    names = sorted(LIMITS) + (["n_classes"] if classification else [])
    name = draw(st.sampled_from(names))
    if fault == "unknown criterion":
        kwargs["criterion"] = draw(st.sampled_from(["", "gini " if not classification else "mse",
                                                    "squared error"]))
    elif fault == "limit below its minimum":
        kwargs[name] = LIMITS.get(name, (1,))[0] - 1
    elif fault == "limit beyond 64 bits":
        kwargs[name] = 2**64
    elif fault in ("limit float", "limit bool", "limit text"):
        kwargs[name] = {"limit float": 2.0, "limit bool": True, "limit text": "2"}[fault]
    elif fault in ("gain negative", "gain not finite"):
        value = -0.5 if fault == "gain negative" else draw(st.sampled_from([np.nan, np.inf]))
        kwargs[draw(st.sampled_from(["min_routing_gain", "min_impurity_decrease"]))] = value
    return kwargs, fault


@st.composite
def matrices(draw, rows, cols):
    n, m = draw(rows), draw(cols)
    X = np.array(draw(st.lists(numbers, min_size=n * m, max_size=n * m)), dtype=np.float64)
    X = X.reshape(n, m)
    if draw(st.booleans()):
        with np.errstate(all="ignore"):
            X = X.astype(draw(st.sampled_from([np.float32, np.float16, np.int32])))
    X32 = as_float32(X)
    return draw(st.sampled_from([X, np.asfortranarray(X), X.tolist() if n else X])), X32


@st.composite
def fit_cases(draw, classification, n_classes):
    """X, y and sample_weight of one fit call and the fault injected into them, if any."""
    fault = draw(st.sampled_from(sorted(FIT_FAULTS))) if sometimes(draw, 4) else None
    X, X32 = draw(matrices(st.integers(1, 24), st.integers(1, 4)))
    n = X32.shape[0]
    if classification:
        top = (n_classes or 4) - 1
        y = draw(st.lists(st.integers(0, top), min_size=n, max_size=n))
        y = draw(st.sampled_from([y, np.array(y), np.array(y, dtype=np.float32)]))
    else:
        y = draw(st.lists(finite_numbers, min_size=n, max_size=n))
    weights = None
    if draw(st.booleans()):
        weights = draw(st.lists(fit_weight_values, min_size=n, max_size=n))
        weights[draw(st.integers(0, n - 1))] = 1.0  # a positive total

    if fault == "X 1-D":
        X = X32[:, 0]
    elif fault == "X text":
        X = [["a"] * X32.shape[1]] * n
    elif fault == "X without samples":
        X, X32 = X32[:0], X32[:0]
        n, y, weights = 0, [], None
    elif fault == "X without features":
        X = X32[:, :0]
    elif fault == "y length":
        y = list(y) + list(y[:1])
    elif fault == "y 2-D":
        y = np.asarray(y)[:, None]
    elif fault == "y text":
        y = "y" * n
    elif fault == "bad response":
        y = list(np.asarray(y, dtype=np.float64))
        bad = [-1.0, 0.5, np.nan, 2.0**63, float(n_classes or 0) or -2.0] if classification else [
            np.nan, np.inf, -np.inf, 1e300]
        y[draw(st.integers(0, n - 1))] = draw(st.sampled_from(bad))
    elif fault == "weight negative or not finite":
        weights = [1.0] * n
        weights[draw(st.integers(0, n - 1))] = draw(st.sampled_from([-1.0, np.nan, np.inf, 1e300]))
    elif fault == "weights length":
        weights = [1.0] * (n + draw(st.sampled_from([1, -1])))
    elif fault == "weights all zero":
        weights = [0.0] * n
    elif fault == "weights text":
        weights = "w" * n
    return X, X32, y, weights, fault


def wide_weights(weights):
    """Positive weights further apart than 2^40, which can round a child's weight to 0 in the
    squared-error statistics of a routing (see test_child_weight_lost_to_rounding of
    test_properties_discretizers.py); fit may then fail."""
    w = np.asarray(weights if weights is not None else [1.0], np.float32).astype(np.float64)
    w = w[w > 0]
    return bool(len(w) and w.max() >= 2.0**40 * w.min())


def check_settings_respected(tree, kwargs):
    tree_dict = tree.to_dict()
    depth = reachable(tree_dict)
    if kwargs.get("max_depth"):
        assert max(depth.values()) <= kwargs["max_depth"]
    for node in depth:
        children = tree_dict["nodes"][node]["children"]
        if kwargs.get("max_branches"):
            assert len(children) <= kwargs["max_branches"]
        if children:
            assert tree_dict["nodes"][node]["routing"] in ("univariate", "categorical")
            assert tree_dict["nodes"][node]["num_partitions"] == len(children)
            assert all(p < len(children) for p in tree_dict["nodes"][node]["bin_to_partition"])


@pytest.mark.parametrize("cls", [Clf, Reg], ids=["classification", "regression"])
@PROPERTIES
@given(data=st.data())
def test_fit_and_predict_hold_invariants_or_raise(cls, data):
    classification = cls is Clf
    kwargs, fault = data.draw(tree_settings(classification), label="settings")
    ok, tree = attempt(cls, **kwargs)
    outcome("constructor", fault, ok, tree)
    if fault is not None:
        assert not ok and type(tree) is CONSTRUCTOR_FAULTS[fault], (fault, tree)
        return
    assert ok, tree
    X, X32, y, weights, fault = data.draw(fit_cases(classification, kwargs.get("n_classes")),
                                          label="fit arguments")
    before = tree.to_dict()
    ok, result = attempt(tree.fit, X, y, weights)
    outcome("fit", fault, ok, result)
    if fault is not None:
        assert not ok and type(result) is FIT_FAULTS[fault], (fault, result)
    assert ok or tree.to_dict() == before  # a failed fit keeps the previous model
    if not ok:
        assert fault is not None or wide_weights(weights), result
        return
    assert result is tree and tree.fitted and tree.n_features_in_ == X32.shape[1]
    check_settings_respected(tree, kwargs)
    outputs = check_predictions(tree, X32)
    assert np.all(np.isfinite(outputs))
    if classification:
        assert np.allclose(outputs.sum(axis=1), 1.0)
    _, X_new = data.draw(matrices(st.integers(0, 10), st.just(X32.shape[1])), label="X_new")
    check_predictions(tree, X_new)
    with pytest.raises(ValueError, match="features but the tree was fitted on"):
        tree.predict(np.zeros((2, X32.shape[1] + 1)))


# --- Refinement of fitted, hand-built and broken trees ---


@st.composite
def fitted_trees(draw, classification, n_features):
    rng = np.random.default_rng(draw(st.integers(0, 2**32 - 1)))
    n = draw(st.integers(2, 40))
    X = rng.normal(size=(n, n_features))
    X[rng.random(X.shape) < 0.1] = np.nan
    cls, criteria = (Clf, ["gini", "entropy"]) if classification else (Reg, ["mse", "mae"])
    tree = cls(draw(st.sampled_from(criteria)), max_depth=draw(st.sampled_from([None, 1, 2, 3])),
               max_branches=draw(st.sampled_from([None, 2, 3])))
    tree.fit(X, rng.integers(0, 3, n) if classification else rng.normal(size=n))
    return tree, False


@st.composite
def hand_built_trees(draw, classification, n_features):
    """A hand-built tree of random shape (some nodes unreachable, any root id) with routings of
    both kinds, and whether it may be broken: an inner node without routing, a routing feature
    beyond X, raw routing members overwritten, or the tree marked unfitted."""
    n_nodes = draw(st.integers(1, 7))
    order = draw(st.permutations(range(n_nodes)))
    children = [[] for _ in range(n_nodes)]
    for position in range(1, n_nodes):
        if not sometimes(draw, 8):  # otherwise the node is unreachable from the root
            children[order[draw(st.integers(0, position - 1))]].append(order[position])
    tree = Clf() if classification else Reg(draw(st.sampled_from(["squared_error", "mae"])))
    if classification:
        n_classes = draw(st.integers(1, 3))
        class_weights = [draw(st.lists(st.floats(0, 5), min_size=n_classes, max_size=n_classes))
                         for _ in range(n_nodes)]
        tree.build(children, class_weights, root=order[0])
    else:
        values = draw(st.lists(st.floats(-5, 5), min_size=n_nodes, max_size=n_nodes))
        # A node's statistics are none or the mean's two sums, node by node.
        node_stats = st.one_of(st.just([]), st.lists(st.floats(-5, 5), min_size=2, max_size=2))
        stats = draw(st.one_of(st.none(), st.lists(node_stats, min_size=n_nodes,
                                                   max_size=n_nodes)))
        tree.build(children, values, stats=stats, root=order[0])

    broken = False
    features = st.integers(0, n_features - 1)
    for node in range(n_nodes):
        k = len(children[node])
        if not k:
            continue
        kind = draw(st.sampled_from(["univariate", "univariate", "categorical"]))
        if sometimes(draw, 10):
            broken = True
            if draw(st.booleans()):
                continue  # no routing at all
            features = st.integers(n_features, n_features + 2)
        if kind == "univariate":
            cuts = sorted(set(draw(st.lists(st.floats(-3, 3), min_size=k - 1, max_size=3))))
            bin_map = draw(st.lists(st.integers(0, k - 1), min_size=len(cuts) + 2,
                                    max_size=len(cuts) + 2))
            tree.set_univariate_routing(node, draw(features), cuts, bin_map)
        else:
            chosen = draw(st.lists(features, min_size=1, max_size=3, unique=True))
            bin_map = draw(st.lists(st.integers(0, k - 1), min_size=len(chosen) + 2,
                                    max_size=len(chosen) + 2))
            tree.set_categorical_routing(node, chosen, bin_map)
    if sometimes(draw, 4):  # overwrite raw routing members
        broken = True
        edit = {}
        if draw(st.booleans()):
            edit["routing_features"] = draw(st.lists(st.one_of(features, st.just(MAX_U64)),
                                                     max_size=2))
        if draw(st.booleans()):
            edit["bin_to_partition"] = draw(st.lists(st.integers(0, 3), max_size=4))
        if draw(st.booleans()):
            edit["num_partitions"] = draw(st.sampled_from([0, 1, 3, MAX_U64]))
        edit["drop_discretizer"] = draw(st.booleans())
        tree.override_routing(draw(st.integers(0, n_nodes - 1)), **edit)
    return tree, broken


REBRANCH_FAULTS = {
    "X 1-D": ValueError,
    "X 3-D": ValueError,
    "X list": TypeError,
    "X read-only": ValueError,
    "weights 2-D": ValueError,
    "weights length": ValueError,
    "weights text": ValueError,
    "y 2-D": ValueError,
    "y length": ValueError,
    "y list": TypeError,
    "bad response": ValueError,  # a label not below n_classes, or a read-only float32 target
    "n_runs negative": TypeError,
    "n_runs float": TypeError,
    "lambda text": TypeError,
    "tree unfitted": RuntimeError,
}
# Failures of Rebranch's argument checks, which come before any change to the tree.
VALIDATION = re.compile(
    r"^(X must be|sample_weight|y must be|y\.shape\[0\] must equal|array is not writeable|"
    r"could not convert|Rebranch: tree type is not supported|Rebranch: model is not fitted|"
    r"Rebranch: label \d+ of sample \d+ is not below numClasses|Rebranch: X has \d+ features|"
    r"Rebranch: sample_weight\[\d+\] = \S+ is not a finite number >= 0|"
    r"Rebranch: label \S+ of sample \d+ is not a class number)"
)


@st.composite
def rebranch_arguments(draw, tree, n_features):
    """X, y, sample_weight, n_runs and lambda_, the fault injected into them, if any, and whether
    X is narrower than the features (which a routing may read or not)."""
    classification = isinstance(tree, Clf)
    fault = draw(st.sampled_from(sorted(REBRANCH_FAULTS))) if sometimes(draw, 4) else None
    n = draw(st.integers(0, 30))
    narrow = sometimes(draw, 10) and n_features > 1
    width = n_features - 1 if narrow else n_features + draw(st.sampled_from([0, 0, 0, 1]))
    X = np.array(draw(st.lists(numbers, min_size=n * width, max_size=n * width)))
    with np.errstate(all="ignore"):
        X = X.reshape(n, width).astype(draw(st.sampled_from([np.float64, np.float32])))
    if classification:
        y = np.array(draw(st.lists(st.integers(0, tree.n_classes - 1), min_size=n, max_size=n)))
        y = y.astype(draw(st.sampled_from([np.int64, np.uint64, np.float64])))
    else:
        y = np.array(draw(st.lists(numbers, min_size=n, max_size=n)), dtype=np.float64)
        with np.errstate(all="ignore"):
            y = y.astype(draw(st.sampled_from([np.float64, np.float32])))
    weights = draw(st.one_of(st.none(), st.lists(weight_values, min_size=n, max_size=n)))
    n_runs = draw(st.integers(0, 3))
    lambda_ = draw(st.one_of(st.sampled_from([0.0, 0.0, 0.05, -1.0, np.nan, np.inf, 1e300]),
                             st.floats(0, 1)))

    if fault == "X 1-D":
        X = X.ravel()
    elif fault == "X 3-D":
        X = X[None]
    elif fault == "X list":
        X = X.tolist()
    elif fault == "X read-only":
        with np.errstate(all="ignore"):
            X = np.ascontiguousarray(X, dtype=np.float32)
        X.setflags(write=False)
    elif fault == "weights 2-D":
        weights = np.ones((n, 1))
    elif fault == "weights length":
        weights = [1.0] * (n + 1)
    elif fault == "weights text":
        weights = "w"
    elif fault == "y 2-D":
        y = y[:, None]
    elif fault == "y length":
        y = np.append(y, y[:1]) if n else np.zeros(1, y.dtype)
    elif fault == "y list":
        y = y.tolist()
    elif fault == "bad response":
        if classification:
            if n == 0:
                X, y, weights = np.zeros((1, width)), np.zeros(1, np.int64), None
            y = y.astype(np.int64)
            y[draw(st.integers(0, len(y) - 1))] = draw(st.sampled_from([tree.n_classes, -1, 2**40]))
        else:
            with np.errstate(all="ignore"):
                y = np.ascontiguousarray(y, dtype=np.float32)
            y.setflags(write=False)
    elif fault == "n_runs negative":
        n_runs = -1
    elif fault == "n_runs float":
        n_runs = 1.0
    elif fault == "lambda text":
        lambda_ = "0"
    elif fault == "tree unfitted":
        tree.fitted = False
    return (X, y, weights, n_runs, lambda_), fault, narrow


def can_predict(tree, X):
    try:
        X32 = as_float32(X)
    except (ValueError, TypeError):
        return False
    return X32.ndim == 2 and attempt(tree.apply, X32)[0]


def usable_weights(weights):
    """Whether Rebranch takes the weights: finite and >= 0 once cast to float32."""
    with np.errstate(all="ignore"):
        w = np.ones(1) if weights is None else np.asarray(weights, dtype=np.float32)
    return bool(np.all(np.isfinite(w)) and np.all(w >= 0))


def check_rebranch(tree, args, fault, must_succeed):
    """Calls Rebranch and checks its outcome and the tree it leaves behind."""
    X, y, weights, n_runs, lambda_ = args
    before = tree.to_dict()
    predicted_before = can_predict(tree, X)
    ok, error = attempt(Rebranch.Rebranch, tree, X, y, sample_weight=weights, n_runs=n_runs,
                        lambda_=lambda_)
    outcome("Rebranch", fault, ok, error)
    if fault is not None:
        # Bad weight values are refused with the weights, before the faults checked later.
        expected = type(error) is REBRANCH_FAULTS[fault] or (
            str(error).startswith("Rebranch: sample_weight[") and not usable_weights(weights))
        assert not ok and expected, (fault, error)
    elif must_succeed and usable_weights(weights):
        assert ok, error
    after = tree.to_dict()
    assert shape_of(after) == shape_of(before) and after["fitted"] == before["fitted"]
    if not ok and (isinstance(error, TypeError) or VALIDATION.match(str(error))):
        assert after == before, f"rejected by its argument checks ({error}) but changed the tree"
        return
    if ok and n_runs == 0:
        assert after == before
    for old, new in zip(before["nodes"], after["nodes"]):
        if routing_of(new) != routing_of(old):
            assert_valid_routing(new)
            event("Rebranch replaced a routing")
    if predicted_before:
        assert can_predict(tree, X), f"predicted before Rebranch, not after ({error})"
        outputs = check_predictions(tree, as_float32(X))
        with np.errstate(all="ignore"):
            finite = usable_weights(weights) and np.all(np.isfinite(as_float32(y)))
        if ok and finite:
            assert np.all(np.isfinite(outputs))


@pytest.mark.parametrize("classification", [True, False], ids=["classification", "regression"])
@PROPERTIES
@given(data=st.data())
def test_rebranch_on_fitted_trees(classification, data):
    n_features = data.draw(st.integers(1, 3), label="n_features")
    tree, _ = data.draw(fitted_trees(classification, n_features), label="tree")
    args, fault, narrow = data.draw(rebranch_arguments(tree, n_features), label="arguments")
    # A fitted tree refines only on an X of the width it was fitted on.
    other_width = np.ndim(args[0]) == 2 and np.shape(args[0])[1] != n_features
    check_rebranch(tree, args, fault, must_succeed=not (narrow or other_width))


@pytest.mark.parametrize("classification", [True, False], ids=["classification", "regression"])
@PROPERTIES
@given(data=st.data())
def test_rebranch_on_hand_built_and_broken_trees(classification, data):
    n_features = data.draw(st.integers(1, 3), label="n_features")
    tree, broken = data.draw(hand_built_trees(classification, n_features), label="tree")
    args, fault, narrow = data.draw(rebranch_arguments(tree, n_features), label="arguments")
    check_rebranch(tree, args, fault, must_succeed=not (broken or narrow))


@PROPERTIES
@given(tree=st.sampled_from([None, object(), 3, "tree", Clf, Reg,
                             Discretizers.CategoricalClassificationDiscretizer()]),
       n=st.integers(0, 5), m=st.integers(0, 2))
def test_rebranch_rejects_what_is_not_an_orvex_tree(tree, n, m):
    with pytest.raises(RuntimeError, match="^Rebranch: tree type is not supported; expected a "
                       "ClassificationOrvexTree or RegressionOrvexTree from OrvexTrees$"):
        Rebranch.Rebranch(tree, np.zeros((n, m), np.float32), np.zeros(n))


# --- Cases the properties found, kept as plain tests ---


@pytest.mark.parametrize("cls", [Clf, Reg], ids=["classification", "regression"])
def test_samples_without_features(cls):
    """X of shape (3, 0) is refused without reading it (the copy of a matrix without rows once
    formed a reference through a null pointer, which the sanitizer build reports)."""
    tree = cls()
    with pytest.raises(ValueError, match=r"fit: X needs at least one sample and one feature \(got 3 x 0\)"):
        tree.fit(np.zeros((3, 0)), np.zeros(3))
    tree.fit(np.zeros((3, 1)), np.zeros(3))
    with pytest.raises(ValueError, match="predict: X has 0 features but the tree was fitted on 1"):
        tree.predict(np.zeros((3, 0)))
