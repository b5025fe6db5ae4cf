"""Property-based checks of OrvexTrees and Rebranch: fitting, prediction and refinement of fitted,
hand-built and deliberately broken trees either return valid outputs and keep a well-formed tree,
or raise ValueError, IndexError, RuntimeError or TypeError with a message. A refinement rejected
by its argument checks leaves the tree exactly as it was; one that fails later keeps a tree whose
changed nodes carry valid routings and that still predicts wherever it predicted before.

PROPERTY_EXAMPLES sets the number of examples per property (200 by default; the sanitizer run
uses fewer). Examples are derandomized, so every run tries the same inputs."""

import math
import os
import re

import numpy as np
import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import Discretizers
import OrvexTrees
import Rebranch

PROPERTIES = settings(
    max_examples=int(os.environ.get("PROPERTY_EXAMPLES", "200")),
    derandomize=True,
    database=None,
    deadline=None,
    suppress_health_check=[HealthCheck.too_slow, HealthCheck.data_too_large],
)
EXPECTED = (ValueError, IndexError, RuntimeError, TypeError)
Clf = OrvexTrees.ClassificationOrvexTree
Reg = OrvexTrees.RegressionOrvexTree
MAX_U64 = 2**64 - 1

# Failures of Rebranch's argument checks, which come before any change to the tree.
VALIDATION = re.compile(
    r"^(X must be|sample_weight|y must be|y\.shape\[0\] must equal|array is not writeable|"
    r"Rebranch: tree type is not supported|Rebranch: model is not fitted|"
    r"Rebranch: label \d+ of sample \d+ is not below numClasses)"
)

SPECIAL = [0.0, -0.0, 1.0, -1.0, 0.5, 2.0, np.nan, np.inf, -np.inf, 3.4e38, -3.4e38, 1e300,
           1e-45, -1e-40]
numbers = st.one_of(st.sampled_from(SPECIAL), st.floats(-10, 10, width=32),
                    st.integers(-3, 3).map(float))
weight_values = st.one_of(st.sampled_from([1.0, 1.0, 2.0, 0.0, -1.0, np.nan, np.inf, 1e30, 1e-45]),
                          st.floats(0.125, 4, width=32))


def attempt(function, *args, **kwargs):
    """(True, result), or (False, exception) for an exception of the documented types."""
    try:
        with np.errstate(all="ignore"):  # NumPy's own cast warnings are not the module's
            return True, function(*args, **kwargs)
    except EXPECTED as error:
        assert str(error), f"{type(error).__name__} without a message"
        return False, error


def finite_weights(weights):
    if weights is None:
        return True
    with np.errstate(all="ignore"):
        w = np.asarray(weights, dtype=np.float32).astype(np.float64)
    return bool(np.all(np.isfinite(w)) and np.all(w >= 0))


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


def check_predictions(tree, X, n_classes=None):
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


# --- Fitting ---


@st.composite
def matrices(draw, rows=st.integers(0, 24), cols=st.integers(0, 4)):
    n, m = draw(rows), draw(cols)
    X = np.array(draw(st.lists(numbers, min_size=n * m, max_size=n * m)), dtype=np.float64)
    X = X.reshape(n, m)
    if draw(st.booleans()):
        with np.errstate(all="ignore"):
            X = X.astype(draw(st.sampled_from([np.float32, np.float16, np.int32])))
    return draw(st.sampled_from([X, np.asfortranarray(X), X.tolist()]))


def as_float32(X):
    with np.errstate(all="ignore"):
        return np.asarray(X, dtype=np.float32)


def two_dimensional(X, width):
    """X as float32; a list without rows, which NumPy reads as 1-D, as (0, width)."""
    X32 = as_float32(X)
    return X32 if X32.ndim == 2 else np.zeros((0, width), np.float32)


@st.composite
def labels_for(draw, n, classification, n_classes=4):
    if classification:
        y = draw(st.lists(st.one_of(st.integers(0, n_classes - 1), st.sampled_from(
            [0, 1, n_classes, -1, 0.5, np.nan, 2**63])), min_size=n, max_size=n))
        return draw(st.sampled_from([y, np.array(y, dtype=np.float64)]))
    return draw(st.lists(numbers, min_size=n, max_size=n))


def any_limit(allowed):
    return st.one_of(st.sampled_from(allowed), st.sampled_from([0, -1, 2.0, True, 2**64, "2"]))


@st.composite
def tree_settings(draw, classification):
    criteria = ["gini", "entropy", " Log_Loss "] if classification else ["squared_error", "mae"]
    kwargs = dict(
        criterion=draw(st.one_of(st.sampled_from(criteria), st.sampled_from(["", "gini", "mse"]))),
        max_depth=draw(any_limit([None, 1, 2, 3])),
        min_samples_split=draw(any_limit([2, 3, 5])),
        min_samples_leaf=draw(any_limit([1, 2, 4])),
        max_branches=draw(any_limit([None, 2, 3])),
        min_gain_split=draw(st.sampled_from([1e-7, 0.0, 0.1, -0.5, np.nan])),
        max_bin_depth=draw(any_limit([None, 1, 2])),
        min_impurity_decrease=draw(st.sampled_from([0.0, 0.01, -1.0, np.inf])),
    )
    if classification:
        kwargs["n_classes"] = draw(any_limit([None, None, 2, 5]))
    if draw(st.integers(0, 3)):  # mostly settings that construct
        kwargs = {k: v for k, v in kwargs.items() if k in ("criterion", "n_classes")} | dict(
            max_depth=draw(st.sampled_from([None, 1, 2, 3])),
            min_samples_leaf=draw(st.sampled_from([1, 2, 4])),
            max_branches=draw(st.sampled_from([None, 2, 3])),
        )
        kwargs["criterion"] = draw(st.sampled_from(criteria))
        if classification:
            kwargs["n_classes"] = draw(st.sampled_from([None, None, 5]))
    return kwargs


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
    kwargs = data.draw(tree_settings(classification), label="settings")
    ok, tree = attempt(cls, **kwargs)
    if not ok:
        return
    X = data.draw(matrices(), label="X")
    X32 = two_dimensional(X, 0)
    n = X32.shape[0]
    y = data.draw(labels_for(n + data.draw(st.sampled_from([0, 0, 0, 1]), label="extra"),
                             classification), label="y")
    weights = data.draw(st.one_of(st.none(), st.lists(weight_values, min_size=n, max_size=n)),
                        label="sample_weight")
    before = tree.to_dict()
    ok, result = attempt(tree.fit, X, y, weights)
    if not ok:
        assert tree.to_dict() == before  # a failed fit keeps the previous model
        return
    assert result is tree and tree.fitted and tree.n_features_in_ == X32.shape[1]
    check_settings_respected(tree, kwargs)
    outputs = check_predictions(tree, X32)
    assert np.all(np.isfinite(outputs))
    if classification:
        assert np.allclose(outputs.sum(axis=1), 1.0)
    X_new = data.draw(matrices(rows=st.integers(0, 10), cols=st.just(X32.shape[1])), label="X_new")
    check_predictions(tree, two_dimensional(X_new, X32.shape[1]))
    wrong_width = np.zeros((2, X32.shape[1] + 1))
    with pytest.raises(ValueError, match="features but the tree was fitted on"):
        tree.predict(wrong_width)


# --- Hand-built and broken trees ---


@st.composite
def hand_built_trees(draw, classification, n_features):
    """A hand-built tree of random shape (some nodes unreachable, any root id), routings of both
    kinds on some inner nodes, and raw routing members overwritten on some nodes."""
    n_nodes = draw(st.integers(1, 7))
    order = draw(st.permutations(range(n_nodes)))
    children = [[] for _ in range(n_nodes)]
    for position in range(1, n_nodes):
        if draw(st.integers(0, 7)):  # otherwise the node is unreachable from the root
            children[order[draw(st.integers(0, position - 1))]].append(order[position])
    tree = Clf() if classification else Reg(draw(st.sampled_from(["squared_error", "mae"])))
    if classification:
        n_classes = draw(st.integers(1, 3))
        class_weights = [draw(st.lists(st.floats(0, 5), min_size=n_classes, max_size=n_classes))
                         for _ in range(n_nodes)]
        tree.build(children, class_weights, root=order[0])
    else:
        values = draw(st.lists(st.floats(-5, 5), min_size=n_nodes, max_size=n_nodes))
        stats = draw(st.one_of(st.none(), st.lists(
            st.lists(st.floats(-5, 5), max_size=2), min_size=n_nodes, max_size=n_nodes)))
        tree.build(children, values, stats=stats, root=order[0])

    features = st.integers(0, n_features + 1)
    for node in range(n_nodes):
        k = len(children[node])
        if not k:
            continue
        kind = draw(st.sampled_from(["univariate", "univariate", "categorical", "none"]))
        if kind == "univariate":
            cuts = sorted(set(draw(st.lists(st.floats(-3, 3), min_size=0, max_size=3))))
            bin_map = draw(st.one_of(st.none(), st.lists(st.integers(0, k - 1),
                                                          min_size=len(cuts) + 2,
                                                          max_size=len(cuts) + 2)))
            attempt(tree.set_univariate_routing, node, draw(features), cuts, bin_map)
        elif kind == "categorical":
            chosen = draw(st.lists(features, min_size=1, max_size=3, unique=True))
            bin_map = draw(st.one_of(st.none(), st.lists(st.integers(0, k - 1),
                                                          min_size=len(chosen) + 2,
                                                          max_size=len(chosen) + 2)))
            attempt(tree.set_categorical_routing, node, chosen, bin_map)
    for _ in range(draw(st.integers(0, 2))):  # break some raw routing members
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
    if draw(st.integers(0, 9)) == 0:
        tree.fitted = False
    return tree


@st.composite
def fitted_trees(draw, classification, n_features):
    rng = np.random.default_rng(draw(st.integers(0, 2**32 - 1)))
    n = draw(st.integers(2, 40))
    X = rng.normal(size=(n, n_features))
    X[rng.random(X.shape) < 0.1] = np.nan
    if classification:
        tree = Clf(draw(st.sampled_from(["gini", "entropy"])),
                   max_depth=draw(st.sampled_from([None, 1, 2, 3])),
                   max_branches=draw(st.sampled_from([None, 2, 3])))
        tree.fit(X, rng.integers(0, 3, n))
    else:
        tree = Reg(draw(st.sampled_from(["squared_error", "absolute_error"])),
                   max_depth=draw(st.sampled_from([None, 1, 2, 3])),
                   max_branches=draw(st.sampled_from([None, 2, 3])))
        tree.fit(X, rng.normal(size=n))
    return tree


@st.composite
def rebranch_arguments(draw, tree, n_features):
    """X, y, sample_weight, n_runs and lambda_: mostly fitting the tree, some not."""
    classification = isinstance(tree, Clf)
    n = draw(st.integers(0, 30))
    width = draw(st.sampled_from([n_features] * 4 + [max(n_features - 1, 0), n_features + 1]))
    X = np.array(draw(st.lists(numbers, min_size=n * width, max_size=n * width)))
    X = X.reshape(n, width)
    if draw(st.integers(0, 9)) == 0:
        X = draw(st.sampled_from([X.ravel(), X[None], X.tolist(), "X"]))
    elif draw(st.booleans()):
        X = as_float32(X)
        if draw(st.integers(0, 4)) == 0:
            X.setflags(write=False)
    if classification:
        labels = st.one_of(st.integers(0, tree.n_classes - 1),
                           st.sampled_from([tree.n_classes, -1, 0.5, 2**63]))
        y = np.array(draw(st.lists(labels, min_size=n, max_size=n)), dtype=np.float64)
        if draw(st.booleans()):
            y = y.astype(np.uint64)
    else:
        y = np.array(draw(st.lists(numbers, min_size=n, max_size=n)), dtype=np.float64)
        if draw(st.booleans()):
            y = as_float32(y)
    if draw(st.integers(0, 9)) == 0:
        y = draw(st.sampled_from([y[:-1] if len(y) else np.zeros(1), y.reshape(-1, 1), [0] * n]))
    weights = draw(st.one_of(st.none(), st.lists(weight_values, min_size=n, max_size=n)))
    if weights is not None and draw(st.integers(0, 9)) == 0:
        weights = draw(st.sampled_from([weights + [1.0], [weights], "w", 2.0]))
    n_runs = draw(st.one_of(st.integers(0, 3), st.sampled_from([-1, 1.5])))
    lambda_ = draw(st.one_of(st.sampled_from([0.0, 0.0, 0.05, -1.0, np.nan, np.inf, 1e300]),
                             st.floats(0, 1)))
    return X, y, weights, n_runs, lambda_


def can_predict(tree, X):
    try:
        X32 = as_float32(X)
    except (ValueError, TypeError):
        return False
    if X32.ndim != 2:
        return False
    return attempt(tree.apply, X32)[0]


def check_rebranch(tree, args):
    """Calls Rebranch and checks the tree it leaves behind."""
    X, y, weights, n_runs, lambda_ = args
    before = tree.to_dict()
    predicted_before = can_predict(tree, X)
    ok, error = attempt(Rebranch.Rebranch, tree, X, y, sample_weight=weights, n_runs=n_runs,
                        lambda_=lambda_)
    after = tree.to_dict()
    assert shape_of(after) == shape_of(before) and after["fitted"] == before["fitted"]
    if not ok and (isinstance(error, TypeError) or VALIDATION.match(str(error))):
        assert after == before, f"rejected by its argument checks ({error}) but changed the tree"
        return ok
    if ok and n_runs == 0:
        assert after == before
    for old, new in zip(before["nodes"], after["nodes"]):
        if routing_of(new) != routing_of(old):
            assert_valid_routing(new)
    if predicted_before:
        assert can_predict(tree, X), f"predicted before Rebranch, not after ({error})"
        outputs = check_predictions(tree, as_float32(X))
        if ok and finite_weights(weights) and np.all(np.isfinite(as_float32(y))):
            assert np.all(np.isfinite(outputs))
    return ok


@pytest.mark.parametrize("classification", [True, False], ids=["classification", "regression"])
@PROPERTIES
@given(data=st.data())
def test_rebranch_on_fitted_trees(classification, data):
    n_features = data.draw(st.integers(1, 3), label="n_features")
    tree = data.draw(fitted_trees(classification, n_features), label="tree")
    check_rebranch(tree, data.draw(rebranch_arguments(tree, n_features), label="arguments"))


@pytest.mark.parametrize("classification", [True, False], ids=["classification", "regression"])
@PROPERTIES
@given(data=st.data())
def test_rebranch_on_hand_built_and_broken_trees(classification, data):
    n_features = data.draw(st.integers(1, 3), label="n_features")
    tree = data.draw(hand_built_trees(classification, n_features), label="tree")
    args = data.draw(rebranch_arguments(tree, n_features), label="arguments")
    check_rebranch(tree, args)
    ok, _ = attempt(tree.to_dict)  # whatever happened, the tree can still be read
    assert ok


@PROPERTIES
@given(data=st.data())
def test_rebranch_rejects_what_is_not_an_orvex_tree(data):
    tree = data.draw(st.sampled_from([None, object(), 3, "tree", Discretizers.CategoricalClassificationDiscretizer(),
                                      Clf, Reg]))
    X = data.draw(matrices(rows=st.integers(0, 5), cols=st.integers(0, 2)))
    X = two_dimensional(X, 1)
    ok, error = attempt(Rebranch.Rebranch, tree, X, np.zeros(X.shape[0]))
    assert not ok
    assert "tree type is not supported" in str(error) or "X must be" in str(error)
