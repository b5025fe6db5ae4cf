"""to_dict / from_dict, pickling, deepcopy and joblib of the trees and the discretizers."""

import copy
import io
import math
import pickle
import re

import joblib
import numpy as np
import pytest

import Discretizers
import OrvexTrees
import Rebranch

Clf = OrvexTrees.ClassificationOrvexTree
Reg = OrvexTrees.RegressionOrvexTree


def joblib_copy(obj):
    buffer = io.BytesIO()
    joblib.dump(obj, buffer)
    buffer.seek(0)
    return joblib.load(buffer)


TRANSPORTS = {
    "pickle": lambda obj: pickle.loads(pickle.dumps(obj, protocol=pickle.HIGHEST_PROTOCOL)),
    "pickle-protocol-0": lambda obj: pickle.loads(pickle.dumps(obj, protocol=0)),
    "deepcopy": copy.deepcopy,
    "joblib": joblib_copy,
    "from_dict": lambda obj: type(obj).from_dict(obj.to_dict()),
}


@pytest.fixture(scope="module")
def data():
    """Continuous features with missing values, an indicator group (columns 4-6), labels, targets."""
    rng = np.random.default_rng(11)
    n = 300
    X = rng.normal(size=(n, 7))
    X[:, :4][rng.random((n, 4)) < 0.08] = np.nan
    group = rng.integers(0, 4, size=n)  # 3 means no indicator set
    X[:, 4:] = 0.0
    for k in range(3):
        X[group == k, 4 + k] = 1.0
    score = np.nan_to_num(X[:, 0]) + np.nan_to_num(X[:, 1]) ** 2 + (group == 1)
    y = np.digitize(score + 0.3 * rng.normal(size=n), [0.0, 1.5])
    target = score + 0.2 * rng.normal(size=n)
    weights = rng.integers(1, 4, size=n).astype(float)
    X_new = rng.normal(size=(150, 7))
    X_new[rng.random(X_new.shape) < 0.1] = np.nan
    X_new[:, 4:] = rng.random((150, 3)) < 0.4
    return X, y, target, weights, X_new


# --- Trees ---


def hand_built_classifier():
    """A univariate root with categorical and univariate children."""
    tree = Clf(criterion="entropy", max_depth=3, n_classes=2)
    tree.build(
        [[1, 2, 3], [4, 5], [], [6, 7], [], [], [], []],
        [[5, 5], [3, 2], [1, 1], [1, 2], [2, 0], [1, 2], [0, 1], [1, 1]],
    )
    tree.set_univariate_routing(0, 0, [-0.5, 0.5, math.inf], [0, 1, 2, 1])
    tree.set_categorical_routing(1, [5, 4], [1, 0, 1, 0])
    tree.set_univariate_routing(3, 6, [0.5])
    return tree


def hand_built_regressor():
    tree = Reg(criterion="absolute_error", max_branches=3)
    tree.build([[1, 2], [], []], [0.5, -1.0, 2.0], stats=[[1.0, 2.0], [], [3.0, 4.5]],
               sample_counts=[9, 4, 5], root=0)
    tree.set_univariate_routing(0, 2, [0.25], None)
    return tree


def hand_built_unrouted():
    """An inner node left without routing, which predict refuses when a sample reaches it."""
    tree = Reg()
    tree.build([[1, 2], [], []], [0.0, 1.0, 2.0])
    return tree


def fitted(make, fit_with):
    def build(data):
        X, y, target, weights, _ = data
        tree = make()
        tree.fit(X, y if fit_with == "labels" else target, sample_weight=weights)
        return tree

    return build


def marked_unfitted(data):
    tree = fitted(lambda: Clf(max_branches=3), "labels")(data)
    tree.fitted = False
    return tree


TREES = {
    "gini": fitted(lambda: Clf(max_depth=4, max_branches=2), "labels"),
    "entropy": fitted(lambda: Clf("entropy", min_samples_leaf=5, max_routing_depth=2,
                                  min_impurity_decrease=0.001, n_classes=4), "labels"),
    "squared_error": fitted(lambda: Reg(max_depth=3, min_samples_split=10), "targets"),
    "absolute_error": fitted(lambda: Reg("mae", max_branches=3, min_routing_gain=0.01),
                             "targets"),
    # Targets whose sums of w*y^2 overflow the float a node keeps them in.
    "overflowing-stats": lambda data: Reg().fit(data[0][:, :2], np.where(data[2] > 0, 3e19, 1.0)),
    "unfitted-classifier": lambda data: Clf("log_loss", max_depth=2, n_classes=3),
    "unfitted-regressor": lambda data: Reg(),
    "marked-unfitted": marked_unfitted,
    "hand-built-classifier": lambda data: hand_built_classifier(),
    "hand-built-regressor": lambda data: hand_built_regressor(),
    "hand-built-unrouted": lambda data: hand_built_unrouted(),
}


def tree_outputs(tree, X):
    """Everything a tree shows, in a form whose == is exact for floats."""
    out = {"dict": tree.to_dict(), "repr": repr(tree), "n_features_in_": tree.n_features_in_}
    try:
        out["text"] = tree.export_text(decimals=17)
        out["apply"] = tree.apply(X).tolist()
        out["predict"] = tree.predict(X).tolist()
        if isinstance(tree, Clf):
            out["proba"] = tree.predict_proba(X).tolist()
    except (RuntimeError, ValueError) as error:  # unfitted, or an inner node without routing
        out["error"] = (type(error), str(error))
    return out


@pytest.mark.parametrize("transport", TRANSPORTS)
@pytest.mark.parametrize("make", TREES.values(), ids=TREES.keys())
def test_a_copied_tree_shows_and_predicts_exactly_like_the_original(data, make, transport):
    tree = make(data)
    X = data[4] if tree.n_features_in_ is None else data[4][:, : tree.n_features_in_]
    restored = TRANSPORTS[transport](tree)
    assert type(restored) is type(tree)
    outputs = tree_outputs(tree, X)
    assert ("error" in outputs) == (not tree.fitted or make is TREES["hand-built-unrouted"])
    assert tree_outputs(restored, X) == outputs


def test_to_dict_carries_the_version_and_the_constructor_arguments(data):
    tree = TREES["entropy"](data)
    state = tree.to_dict()
    assert state["format_version"] == 1
    assert state["n_features_in"] == 7
    assert state["params"] == {
        "criterion": "entropy", "max_depth": None, "min_samples_split": 2,
        "min_samples_leaf": 5, "max_branches": None, "min_routing_gain": 1e-7,
        "max_routing_depth": 2, "min_impurity_decrease": 0.001, "n_classes": 4,
        "max_leaf_nodes": None,
    }
    # The restored settings drive a new fit exactly as the original ones do.
    X, y, _, weights, _ = data
    again = Clf.from_dict(state).fit(X[::2], y[::2], sample_weight=weights[::2])
    assert again.to_dict() == tree.fit(X[::2], y[::2], sample_weight=weights[::2]).to_dict()


@pytest.mark.parametrize("make", [TREES["gini"], TREES["squared_error"]],
                         ids=["gini", "squared_error"])
def test_a_state_saved_before_the_leaf_limit_loads_as_unlimited(data, make):
    tree = make(data)
    state = tree.to_dict()
    del state["params"]["max_leaf_nodes"]
    saved = copy.deepcopy(state)
    restored = type(tree).from_dict(state)
    assert state == saved
    assert restored.max_leaf_nodes is None
    assert restored.to_dict() == tree.to_dict()


def test_thresholds_survive_bit_for_bit():
    # Neighbouring doubles, and values a decimal text round trip would not keep.
    cuts = [math.nextafter(0.1, 0.0), 0.1, math.nextafter(0.1, 1.0), 1 / 3, 2.0**-1074 + 1.0]
    tree = Clf()
    tree.build([[1, 2], [], []], [[1, 1], [1, 0], [0, 1]])
    tree.set_univariate_routing(0, 0, cuts, [0, 1, 0, 1, 0, 1, 0])
    restored = pickle.loads(pickle.dumps(tree))
    got = restored.nodes[0]["thresholds"]
    assert [c.hex() for c in got] == [c.hex() for c in cuts + [math.inf]]


@pytest.mark.parametrize("kind", ["classification", "regression"])
def test_refining_a_restored_tree_matches_refining_the_original(data, kind):
    X, y, target, weights, _ = data
    response = y if kind == "classification" else target.astype(np.float32)
    tree = Clf(max_depth=3) if kind == "classification" else Reg("mae", max_depth=3, max_branches=3)
    # Fitted on half the data, refined on all of it, so that refinement has work to do.
    tree.fit(X[:150], response[:150])
    restored = pickle.loads(pickle.dumps(tree))
    before = tree.to_dict()
    Rebranch.Rebranch(tree, X, response, sample_weight=weights, n_runs=3)
    Rebranch.Rebranch(restored, X, response, sample_weight=weights, n_runs=3)
    assert tree.to_dict() != before
    assert restored.to_dict() == tree.to_dict()
    assert pickle.loads(pickle.dumps(tree)).to_dict() == tree.to_dict()


@pytest.mark.parametrize(
    "make, expected",
    [
        (lambda: Clf(max_depth=4, max_branches=2),
         r"ClassificationOrvexTree\(criterion='gini', max_depth=4, max_branches=2, fitted, \d+ nodes\)"),
        (lambda: Reg("mae"),
         r"RegressionOrvexTree\(criterion='absolute_error', max_depth=None, max_branches=None, "
         r"unfitted\)"),
    ],
)
def test_repr_names_the_settings_and_the_state(data, make, expected):
    tree = make()
    if "fitted," in expected:
        tree.fit(data[0], data[1])
    assert re.fullmatch(expected, repr(tree))
    if tree.fitted:
        assert repr(tree).endswith(f", {tree.node_count} nodes)")


def mutated(state, path, value):
    """A deep copy of state with the entry at path replaced by value, or deleted for DELETE."""
    state = copy.deepcopy(state)
    *parents, last = path
    holder = state
    for key in parents:
        holder = holder[key]
    if value is DELETE:
        del holder[last]
    else:
        holder[last] = value
    return state


DELETE = object()

BROKEN_TREES = [
    # path, replacement, error, message
    (("format_version",), 2, ValueError, "format_version 2 is not supported"),
    (("format_version",), DELETE, ValueError, "state has no 'format_version'"),
    (("nodes",), DELETE, ValueError, "state has no 'nodes'"),
    (("nodes",), {"0": 1}, TypeError, "nodes must be a list"),
    (("nodes", 2), [1], TypeError, r"nodes\[2\] must be a dict"),
    (("nodes", 4, "class_weights"), DELETE, ValueError, r"nodes\[4\] has no 'class_weights'"),
    (("nodes", 0, "children"), [1, 2, 9], ValueError, "build"),
    (("nodes", 3, "children"), [6, 0], ValueError, "build"),  # a cycle through the root
    (("nodes", 3, "children"), [6, "7"], TypeError, "build"),
    (("nodes", 1, "class_weights"), [1.0], ValueError, "build"),
    (("nodes", 1, "class_weights"), [1.0, math.nan], ValueError, "build"),
    (("nodes", 0, "thresholds"), [0.5, -0.5, math.inf], ValueError, r"nodes\[0\].*ascending"),
    (("nodes", 0, "thresholds"), [math.nan, 0.5, math.inf], ValueError, r"nodes\[0\]"),
    (("nodes", 0, "thresholds"), ["a", 0.5, math.inf], TypeError, r"nodes\[0\]"),
    (("nodes", 0, "bin_to_partition"), [0, 1, 3, 1], ValueError, "not below the child count 3"),
    (("nodes", 0, "bin_to_partition"), [0, 1, 2], ValueError, "needs 4 entries"),
    (("nodes", 0, "bin_to_partition"), [0, -1, 2, 1], ValueError, "integer >= 0 \\(got -1\\)"),
    (("nodes", 0, "routing_features"), [0, 1], ValueError, "list of one feature"),
    (("nodes", 0, "routing_features"), [-3], TypeError, r"nodes\[0\]"),
    (("nodes", 0, "routing"), "other", ValueError, "is not None, 'univariate' or 'categorical'"),
    (("nodes", 1, "routing_features"), [5, 5], ValueError, "distinct"),
    (("nodes", 1, "bin_categories"), [4, 5, None], ValueError, r"bin_categories'\]\[0\] is 4"),
    (("nodes", 2, "routing"), "categorical", ValueError, "no children to route to"),
    (("nodes", 0, "routing_features"), [], ValueError, "list of one feature"),
    (("nodes", 3, "is_leaf"), True, ValueError, r"\['is_leaf'\] is True"),
    (("nodes", 3, "num_partitions"), 5, ValueError, r"\['num_partitions'\] is 5"),
    (("nodes", 5, "id"), 4, ValueError, r"\['id'\] is 4"),
    (("n_classes",), 3, ValueError, r"state\['n_classes'\] is 3 but the rest of the state gives 2"),
    (("criterion",), "gini", ValueError, r"state\['criterion'\]"),
    (("discretizer_params", "maxLeafNodes"), 4, ValueError, "maxLeafNodes"),
    (("params", "criterion"), "squared_error", ValueError, "params: criterion must be"),
    (("params", "max_depth"), 0, ValueError, "params: max_depth must be None or an integer >= 1"),
    (("params", "colour"), "red", TypeError, "params"),
    (("params", "min_routing_gain"), "tiny", TypeError,
     r"^from_dict: params: __init__\(\): incompatible constructor arguments[^\n]*$"),
    (("params",), [], TypeError, r"state\['params'\] must be a dict"),
    (("fitted",), "yes", TypeError, r"state\['fitted'\] must be True or False \(got 'yes'\)$"),
    (("nodes", 3, "colour"), "red", ValueError,
     r"state\['nodes'\]\[3\]\['colour'\] is not an entry of a tree's state"),
    (("colour",), "red", ValueError, r"state\['colour'\] is not an entry"),
    (("root",), 8, ValueError, "build"),
    (("n_features_in",), 3, ValueError, "routes on feature 5 but n_features_in is 3"),
    (("n_features_in",), -1, ValueError, "n_features_in must be None or an integer >= 1"),
]


@pytest.mark.parametrize("make, path, value, message", [
    (hand_built_regressor, ("nodes", 1, "stats"), [1.0], r"nodes\[1\]\['stats'\] must be \[\] "
     r"or \[sum w\*y, sum w\*y\^2\] \(got 1 numbers\)"),
    (hand_built_regressor, ("nodes", 0, "stats"), [1.0, 2.0, 3.0], r"nodes\[0\]\['stats'\]"),
    (hand_built_unrouted, ("nodes", 2, "stats"), [0.0], r"nodes\[2\]\['stats'\]"),
])
def test_regression_statistics_of_another_length_are_refused(make, path, value, message):
    # A node keeps none or the mean's two sums, whatever the criterion: a hand-built
    # absolute-error tree may hold sums, and refining a squared-error one gives its leaves sums.
    with pytest.raises(ValueError, match="^from_dict: " + message):
        Reg.from_dict(mutated(make().to_dict(), path, value))
    children = [node["children"] for node in make().to_dict()["nodes"]]
    with pytest.raises(ValueError, match="^build: stats"):
        Reg().build(children, [0.0] * len(children), stats=[[1.0]] + [[]] * (len(children) - 1))


@pytest.mark.parametrize("path, value, error, message", BROKEN_TREES)
def test_a_broken_tree_state_is_refused_with_the_entry_named(path, value, error, message):
    state = mutated(hand_built_classifier().to_dict(), path, value)
    with pytest.raises(error, match=message):
        Clf.from_dict(state)
    restored = Clf.__new__(Clf)
    with pytest.raises(error, match=message):
        restored.__setstate__(state)


@pytest.mark.parametrize("state", [None, [("nodes", [])], "state"])
def test_a_state_that_is_not_a_dict_is_a_type_error(state):
    with pytest.raises(TypeError):
        Clf.from_dict(state)


def test_a_tree_broken_in_place_still_pickles_but_does_not_load():
    tree = hand_built_classifier()
    tree.override_routing(0, num_partitions=7)
    payload = pickle.dumps(tree)
    with pytest.raises(ValueError, match="num_partitions"):
        pickle.loads(payload)


# --- Discretizers ---


def train_univariate(cls, criterion, response):
    def train(data):
        X, y, target, weights, _ = data
        d = cls(criterion)
        if response == "labels":
            d.Train(X, np.array([1]), y, 3, minLeafSize=3, maxLeafNodes=5, sample_weight=weights)
        else:
            d.Train(X, np.array([1]), target, minLeafSize=3, maxLeafNodes=5, sample_weight=weights)
        return d

    return train


def train_categorical(cls, criterion, response):
    def train(data):
        X, y, target, weights, _ = data
        d = cls(criterion)
        features = np.array([6, 4, 5])
        if response == "labels":
            d.Train(X, features, y, 3, sample_weight=weights)
        else:
            d.Train(X, features, target, sample_weight=weights)
        return d

    return train


def with_num_leaves(train, value):
    def overwritten(data):
        d = train(data)
        d.numLeaves = value
        return d

    return overwritten


UC = Discretizers.UnivariateClassificationDiscretizer
UR = Discretizers.UnivariateRegressionDiscretizer
CC = Discretizers.CategoricalClassificationDiscretizer
CR = Discretizers.CategoricalRegressionDiscretizer

DISCRETIZERS = {
    "univariate-gini": train_univariate(UC, "gini", "labels"),
    "univariate-entropy": train_univariate(UC, "entropy", "labels"),
    "univariate-squared_error": train_univariate(UR, "squared_error", "targets"),
    "univariate-absolute_error": train_univariate(UR, "absolute_error", "targets"),
    "categorical-gini": train_categorical(CC, "gini", "labels"),
    "categorical-entropy": train_categorical(CC, "log_loss", "labels"),
    "categorical-squared_error": train_categorical(CR, "mse", "targets"),
    "categorical-absolute_error": train_categorical(CR, "absolute_error", "targets"),
    "numLeaves-overwritten": with_num_leaves(train_categorical(CC, "gini", "labels"), 40),
    **{f"untrained-{cls.__name__}": (lambda cls: lambda data: cls())(cls)
       for cls in (UC, UR, CC, CR)},
    "untrained-numLeaves-set": lambda data: with_num_leaves(lambda _: UR("mae"), 3)(data),
}


def discretizer_outputs(d, X):
    out = {"dict": d.to_dict(), "numLeaves": d.numLeaves}
    try:
        predictions = d.getBinPredictions()
        out["predictions"] = (predictions.dtype, predictions.tolist())
        out["weights"] = d.getLeafNodeWeights()
        out["samples"] = [s.tolist() for s in d.getInSampleDiscretizations()]
        out["transform"] = d.transform(X).tolist()
    except RuntimeError as error:  # untrained
        out["error"] = str(error)
    return out


@pytest.mark.parametrize("transport", TRANSPORTS)
@pytest.mark.parametrize("make", DISCRETIZERS.values(), ids=DISCRETIZERS.keys())
def test_a_copied_discretizer_bins_exactly_like_the_original(data, make, transport):
    d = make(data)
    restored = TRANSPORTS[transport](d)
    assert type(restored) is type(d)
    assert discretizer_outputs(restored, data[4]) == discretizer_outputs(d, data[4])


@pytest.mark.parametrize("make", DISCRETIZERS.values(), ids=DISCRETIZERS.keys())
def test_a_restored_discretizer_trains_like_the_original(data, make):
    d = make(data)
    restored = pickle.loads(pickle.dumps(d))
    X, y, target, _, _ = data
    response = target if isinstance(d, (UR, CR)) else y
    extra = () if isinstance(d, (UR, CR)) else (3,)
    for each in (d, restored):
        each.Train(X[::3], np.array([4, 5, 6]), response[::3], *extra)
    assert restored.to_dict() == d.to_dict()


HAND_WRITTEN_UNIVARIATE = {
    "format_version": 1, "criterion": "gini", "numLeaves": 3, "trained": True,
    "featureIndex": 1, "thresholds": [-1.0, 2.5, math.inf], "binPredictions": [1, 0, 1],
    "leafNodeWeights": [1.0, 2.0, 3.0, 0.0], "leafSampleCounts": [1, 2, 3, 0],
    "leafStats": [[0, 1], [2, 0], [0, 3], [0, 0]],
    "inSampleDiscretizations": [[0], [1, 2], [3, 4, 5], []],
}
HAND_WRITTEN_CATEGORICAL = {
    "format_version": 1, "criterion": "squared_error", "numLeaves": 3, "trained": True,
    "featureIndices": [0, 1, 2],
    "chain": [
        {"isLeaf": False, "leafIndex": 0, "splitFeature": 2, "nextNode": 1, "onLeaf": 1},
        {"isLeaf": False, "leafIndex": 0, "splitFeature": 0, "nextNode": 2, "onLeaf": 0},
        {"isLeaf": True, "leafIndex": 2, "splitFeature": 0, "nextNode": 0, "onLeaf": 0},
    ],
    "binPredictions": [0.5, 1.5, 2.5, 0.0], "leafNodeWeights": [1.0, 1.0, 1.0, 0.0],
    "leafSampleCounts": [1, 1, 1, 0], "leafStats": [[0.5, 0.25], [1.5, 2.25], [2.5, 6.25], [0, 0]],
    "inSampleDiscretizations": [[0], [1], [2], []],
}
# Absolute error keeps no statistics for its regular bins, yet sums its missing samples' targets.
HAND_WRITTEN_MEDIAN = {
    "format_version": 1, "criterion": "absolute_error", "numLeaves": 2, "trained": True,
    "featureIndex": 0, "thresholds": [0.0, math.inf], "binPredictions": [-1.0, 1.0],
    "leafNodeWeights": [2.0, 1.0, 1.0], "leafSampleCounts": [2, 1, 1],
    "leafStats": [[], [], [4.0, 16.0]], "inSampleDiscretizations": [[1, 3], [0], [2]],
}


def test_a_hand_written_state_bins_by_its_thresholds_and_chain():
    """Oracles: upper-bound thresholds searched with NumPy, and the chain walked by hand."""
    univariate = UC.from_dict(HAND_WRITTEN_UNIVARIATE)
    values = np.array([-3.0, -1.0, -0.99, 2.5, 2.6, np.nan, np.inf, -np.inf])
    X = np.column_stack([np.zeros_like(values), values])
    expected = np.searchsorted([-1.0, 2.5], values, side="left")
    expected[~np.isfinite(values)] = 3
    assert univariate.transform(X).tolist() == expected.tolist()

    categorical = CR.from_dict(HAND_WRITTEN_CATEGORICAL)
    indicators = np.array([[1, 0, 1], [1, 0, 0], [0, 1, 0], [0, 0, 0], [0, 0, np.nan]], float)
    assert categorical.transform(indicators).tolist() == [1, 0, 2, 3, 3]
    assert categorical.getBinPredictions().tolist() == [0.5, 1.5, 2.5, 0.0]
    assert UR.from_dict(HAND_WRITTEN_MEDIAN).to_dict() == HAND_WRITTEN_MEDIAN


@pytest.mark.parametrize("cls, state, path, value, message", [
    (UC, HAND_WRITTEN_UNIVARIATE, ("leafSampleCounts", 1), 3,
     r"leafSampleCounts\[1\] = 3 but inSampleDiscretizations\[1\] holds 2 samples"),
    (UC, HAND_WRITTEN_UNIVARIATE, ("inSampleDiscretizations", 2), [3, 4, 2],
     r"inSampleDiscretizations\[2\] holds sample 2, which an earlier bin or entry holds"),
    (UC, HAND_WRITTEN_UNIVARIATE, ("inSampleDiscretizations", 2), [3, 4, 6],
     r"holds sample 6, which is not below the 6 samples of all bins"),
    (CR, HAND_WRITTEN_CATEGORICAL, ("leafStats", 1), [1.5], r"leafStats\[1\] has 1 entries but "
     "a bin of squared_error keeps 2 for a regular bin"),
    (CR, HAND_WRITTEN_CATEGORICAL, ("leafStats", 3), [], r"leafStats\[3\] has 0 entries but a "
     "bin of squared_error keeps 2 for the missing bin"),
    (UR, HAND_WRITTEN_MEDIAN, ("leafStats", 0), [1.0, 1.0], r"leafStats\[0\] has 2 entries but "
     "a bin of absolute_error keeps 0 for a regular bin"),
    (UR, HAND_WRITTEN_MEDIAN, ("leafStats", 2), [], "keeps 2 for the missing bin"),
    (UR, {**HAND_WRITTEN_MEDIAN, "criterion": "squared_error"}, ("leafStats", 0), [],
     "a bin of squared_error keeps 2 for a regular bin"),
])
def test_entries_that_disagree_with_the_rest_of_a_discretizer_state_are_refused(cls, state, path,
                                                                                 value, message):
    with pytest.raises(ValueError, match=message):
        cls.from_dict(mutated(state, path, value))


def chain_node(**changes):
    node = {"isLeaf": True, "leafIndex": 0, "splitFeature": 0, "nextNode": 0, "onLeaf": 0}
    return {**node, **changes}


BROKEN_DISCRETIZERS = [
    # class, path, replacement, error, message
    (UC, ("format_version",), "1", ValueError, "format_version '1' is not supported"),
    (UC, ("criterion",), "squared_error", ValueError, "criterion must be"),
    (UC, ("criterion",), 1, TypeError, "criterion must be a str"),
    (UC, ("trained",), 1, TypeError, "trained must be True or False"),
    (UC, ("numLeaves",), -1, TypeError, "numLeaves must be an integer >= 0"),
    (UC, ("thresholds",), DELETE, ValueError, "state has no 'thresholds'"),
    (UC, ("thresholds",), [0.0, 0.0, 1.0, 2.0, math.inf], ValueError, "strictly increasing"),
    (UC, ("thresholds",), [0.0, math.nan, 1.0, 2.0, math.inf], ValueError, "strictly increasing"),
    (UC, ("thresholds", -1), 1e300, ValueError, "last threshold must be \\+infinity"),
    (UC, ("thresholds",), [0.0, math.inf], ValueError, "thresholds has 2 entries, expected 5"),
    (UC, ("binPredictions", 0), -1, TypeError, r"binPredictions\[0\] must be an integer >= 0"),
    (UC, ("binPredictions", 0), 0.5, TypeError, r"binPredictions\[0\]"),
    (UC, ("leafStats",), [[1.0]], ValueError, "at least one regular bin"),
    (UC, ("leafNodeWeights",), [1.0], ValueError, "leafNodeWeights has 1 entries, expected 6"),
    (UC, ("leafStats", 1), "ab", TypeError, r"leafStats\[1\] must be a list"),
    (UC, ("leafStats", 2), [1.0], ValueError,
     r"leafStats\[2\] has 1 class totals but leafStats\[0\] has 3"),
    (UC, ("leafNodeWeights", 1), math.nan, ValueError, r"leafNodeWeights\[1\] must be finite"),
    (UC, ("leafNodeWeights", 1), -1.0, ValueError, r"leafNodeWeights\[1\] must be finite"),
    (UC, ("binPredictions", 0), 3, ValueError,
     r"binPredictions\[0\] = 3 is not below the number of classes \(3\)"),
    (CR, ("leafNodeWeights", 0), math.inf, ValueError, r"leafNodeWeights\[0\] must be finite"),
    (UC, ("inSampleDiscretizations", 0, 0), None, TypeError, r"inSampleDiscretizations\[0\]\[0\]"),
    (UC, ("featureIndex",), 2**64, TypeError, "featureIndex must be an integer >= 0"),
    (CR, ("binPredictions", 0), "x", TypeError, r"binPredictions\[0\] must be a number"),
    (CR, ("chain",), [], ValueError, "the chain has no node"),
    (CR, ("chain", 0), chain_node(isLeaf=False, nextNode=0), ValueError, "not a later node"),
    (CR, ("chain", 0), chain_node(isLeaf=False, nextNode=99), ValueError, "not a later node"),
    (CR, ("chain", 0), chain_node(leafIndex=4), ValueError, "leads to bin 4, but there are 4"),
    (CR, ("chain", 0), chain_node(isLeaf=False, nextNode=1, splitFeature=9), ValueError,
     "tests feature 9, which is not among featureIndices"),
    (CR, ("chain", 0, "nextNode"), DELETE, ValueError, r"chain\[0\] has no 'nextNode'"),
    (CR, ("chain", 0), 5, TypeError, r"chain\[0\] must be a dict"),
]


@pytest.mark.parametrize("cls, path, value, error, message", BROKEN_DISCRETIZERS)
def test_a_broken_discretizer_state_is_refused_with_the_entry_named(data, cls, path, value, error,
                                                                     message):
    make = DISCRETIZERS["univariate-gini" if cls is UC else "categorical-squared_error"]
    d = make(data)
    assert d.numLeaves == (5 if cls is UC else 4)  # the sizes the messages above speak of
    with pytest.raises(error, match=message):
        cls.from_dict(mutated(d.to_dict(), path, value))


# --- Every object: no state, however broken, crashes or yields an object that crashes later ---

JUNK = [None, -1, 0, 1, 2, 7, 2**64, 1e308, -0.0, math.nan, math.inf, "x", [], [0], [[0]], {},
        True]


def walk_paths(value, path=()):
    yield path
    if isinstance(value, dict):
        for key, inner in value.items():
            yield from walk_paths(inner, path + (key,))
    elif isinstance(value, list):
        for i, inner in enumerate(value):
            yield from walk_paths(inner, path + (i,))


def use(obj, X):
    """Every output of a restored object; each may refuse, none may crash."""
    if isinstance(obj, (Clf, Reg)):
        calls = [obj.predict, obj.apply, lambda X: obj.export_text(), lambda X: obj.to_dict()]
    else:
        calls = [obj.transform, lambda X: obj.getBinPredictions(),
                 lambda X: obj.getInSampleDiscretizations(), lambda X: obj.to_dict()]
    for call in calls:
        try:
            call(X)
        except (RuntimeError, ValueError, IndexError):
            pass


FUZZED = {"hand-built-classifier": TREES["hand-built-classifier"],
          "hand-built-regressor": TREES["hand-built-regressor"],
          "gini": TREES["gini"],
          "univariate-absolute_error": DISCRETIZERS["univariate-absolute_error"],
          "categorical-gini": DISCRETIZERS["categorical-gini"]}


@pytest.mark.parametrize("make", FUZZED.values(), ids=FUZZED.keys())
def test_any_single_broken_entry_is_refused_or_harmless(data, make):
    obj = make(data)
    state = obj.to_dict()
    paths = [p for p in walk_paths(state) if p]
    rng = np.random.default_rng(3)
    for index in rng.choice(len(paths), size=min(len(paths), 150), replace=False):
        path = paths[index]
        for value in [DELETE, *JUNK]:
            try:
                restored = type(obj).from_dict(mutated(state, path, value))
            except (ValueError, TypeError):
                continue
            use(restored, data[4])
