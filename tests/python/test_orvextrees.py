"""ClassificationOrvexTree and RegressionOrvexTree: fitting, prediction, export and hand-built trees."""

import math

import numpy as np
import pytest
from sklearn.tree import DecisionTreeClassifier, DecisionTreeRegressor

import OrvexTrees

Clf = OrvexTrees.ClassificationOrvexTree
Reg = OrvexTrees.RegressionOrvexTree


# --- Oracles: a plain-Python walk of the exported structure and brute-force node statistics ---


def routed_bin(node, x):
    """Bin of sample x (float64 values of its float32 features) at an exported inner node."""
    if node["routing"] == "univariate":
        v = x[node["routing_features"][0]]
        if not math.isfinite(v):
            return len(node["thresholds"])
        return int(np.searchsorted(node["thresholds"], v, side="left"))
    assert node["routing"] == "categorical"
    categories = node["bin_categories"]
    if not any(x[f] >= 0.5 for f in node["routing_features"]):
        return len(categories)
    for b, f in enumerate(categories):
        if f is not None and x[f] >= 0.5:
            return b
    return categories.index(None)


def walk(tree_dict, x):
    """The ids of the nodes that sample x passes through, root first."""
    nodes = tree_dict["nodes"]
    path = [tree_dict["root"]]
    while not nodes[path[-1]]["is_leaf"]:
        node = nodes[path[-1]]
        path.append(node["children"][node["bin_to_partition"][routed_bin(node, x)]])
    return path


def node_members(tree_dict, X):
    """For every node, the indices of the samples of X whose walk passes through it."""
    members = [[] for _ in tree_dict["nodes"]]
    for i, x in enumerate(X.astype(np.float32).astype(np.float64)):
        for node in walk(tree_dict, x):
            members[node].append(i)
    return [np.array(m, dtype=int) for m in members]


def weighted_median(values, weights):
    """Smallest value whose cumulative weight exceeds half the total; on an exact half, the
    midpoint of that value and the one before."""
    order = np.argsort(values, kind="stable")
    v, w = np.asarray(values, float)[order], np.asarray(weights, float)[order]
    before = np.concatenate([[0.0], np.cumsum(w)[:-1]])
    k = int(np.argmax(before + w > w.sum() / 2))
    return (v[k - 1] + v[k]) / 2 if k > 0 and abs(before[k] - w.sum() / 2) <= 1e-12 else v[k]


@pytest.fixture(scope="module")
def noisy():
    """Continuous features with some missing values, labels and targets that depend on them."""
    rng = np.random.default_rng(7)
    X = rng.normal(size=(240, 4))
    X[rng.random(X.shape) < 0.08] = np.nan
    score = np.nan_to_num(X[:, 0]) + np.nan_to_num(X[:, 1]) ** 2
    y = np.digitize(score + 0.3 * rng.normal(size=240), [0.0, 1.5])
    target = score + 0.2 * rng.normal(size=240)
    weights = rng.integers(1, 4, size=240).astype(float)
    X_new = rng.normal(size=(120, 4))
    X_new[rng.random(X_new.shape) < 0.1] = np.nan
    return X, y, target, weights, X_new


# --- Fitting and prediction ---


@pytest.mark.parametrize("criterion", ["gini", "entropy"])
@pytest.mark.parametrize("max_branches", [None, 2])
def test_separable_classes_are_fitted_perfectly(criterion, max_branches):
    rng = np.random.default_rng(0)
    X = rng.uniform(-1, 1, size=(200, 3))
    y = (X[:, 0] > 0.2).astype(int) + 2 * (X[:, 2] > -0.4)
    tree = Clf(criterion, max_branches=max_branches).fit(X, y)
    assert tree.fitted and tree.n_classes == 4 and tree.n_features_in_ == 3
    np.testing.assert_array_equal(tree.predict(X), y)
    np.testing.assert_array_equal(tree.predict_proba(X), np.eye(4)[y])


@pytest.mark.parametrize("criterion", ["squared_error", "absolute_error"])
def test_piecewise_constant_targets_are_fitted_exactly(criterion):
    rng = np.random.default_rng(1)
    X = rng.uniform(0, 3, size=(150, 2))
    target = np.floor(X[:, 1]) * 2.5 - (X[:, 0] > 1.5)
    tree = Reg(criterion).fit(X, target)
    np.testing.assert_allclose(tree.predict(X), target, atol=1e-6)


@pytest.mark.parametrize("criterion", ["gini", "entropy"])
@pytest.mark.parametrize("seed", [0, 1, 2])
def test_binary_tree_matches_scikit_learn(criterion, seed):
    """With two branches per node every routing is one best cut, as in a CART tree."""
    rng = np.random.default_rng(seed)
    X = rng.normal(size=(300, 4)).astype(np.float32)
    y = (X[:, 0] + X[:, 1] ** 2 + 0.3 * rng.normal(size=300) > 1).astype(int)
    X_new = rng.normal(size=(200, 4)).astype(np.float32)
    ours = Clf(criterion, max_depth=3, max_branches=2, min_routing_gain=0.0).fit(X, y)
    reference = DecisionTreeClassifier(criterion=criterion, max_depth=3, random_state=0).fit(X, y)
    assert ours.node_count == reference.tree_.node_count
    np.testing.assert_array_equal(ours.predict_proba(X_new), reference.predict_proba(X_new))


@pytest.mark.parametrize("criterion", ["squared_error", "absolute_error"])
def test_binary_regression_tree_matches_scikit_learn(criterion):
    rng = np.random.default_rng(3)
    X = rng.normal(size=(300, 3)).astype(np.float32)
    target = (X[:, 0] + np.sin(X[:, 1]) + 0.1 * rng.normal(size=300)).astype(np.float32)
    X_new = rng.normal(size=(200, 3)).astype(np.float32)
    ours = Reg(criterion, max_depth=3, max_branches=2, min_routing_gain=0.0).fit(X, target)
    reference = DecisionTreeRegressor(criterion=criterion, max_depth=3, random_state=0)
    reference.fit(X, target)
    assert ours.node_count == reference.tree_.node_count
    np.testing.assert_allclose(ours.predict(X_new), reference.predict(X_new), rtol=1e-6)


@pytest.mark.parametrize("criterion", ["gini", "entropy"])
def test_classification_agrees_with_a_walk_of_the_export(noisy, criterion):
    X, y, _, weights, X_new = noisy
    tree = Clf(criterion, max_depth=4, max_branches=3, min_samples_leaf=3).fit(X, y, weights)
    exported = tree.to_dict()
    for data in (X, X_new):
        members = node_members(exported, data)
        leaves = [walk(exported, x)[-1] for x in data.astype(np.float32).astype(np.float64)]
        np.testing.assert_array_equal(tree.apply(data), leaves)
        expected = [np.argmax(exported["nodes"][leaf]["class_weights"]) for leaf in leaves]
        np.testing.assert_array_equal(tree.predict(data), expected)
    # Every node holds the weighted class totals of the training samples that pass through it.
    members = node_members(exported, X)
    for node, m in zip(exported["nodes"], members):
        totals = np.bincount(y[m], weights=weights[m], minlength=3)
        np.testing.assert_allclose(node["class_weights"], totals, rtol=1e-12)


@pytest.mark.parametrize("criterion", ["squared_error", "absolute_error"])
def test_regression_node_statistics_match_their_samples(noisy, criterion):
    X, _, target, weights, X_new = noisy
    tree = Reg(criterion, max_depth=3, max_branches=3, min_samples_leaf=4).fit(X, target, weights)
    exported = tree.to_dict()
    y32 = target.astype(np.float32).astype(np.float64)
    for node, m in zip(exported["nodes"], node_members(exported, X)):
        assert node["sample_count"] == len(m)
        if criterion == "squared_error":
            s1, s2 = np.sum(weights[m] * y32[m]), np.sum(weights[m] * y32[m] ** 2)
            np.testing.assert_allclose(node["stats"], [s1, s2], rtol=1e-5)
            assert node["value"] == pytest.approx(s1 / weights[m].sum(), rel=1e-12)
        else:
            assert node["stats"] == []
            assert node["value"] == pytest.approx(weighted_median(y32[m], weights[m]), rel=1e-12)
    leaves = [walk(exported, x)[-1] for x in X_new.astype(np.float32).astype(np.float64)]
    np.testing.assert_array_equal(tree.predict(X_new), [exported["nodes"][l]["value"] for l in leaves])


def _one_cut_data(n_left, n_right, n_missing=2):
    """Feature 0 separates class 0 (left) from class 1 (right); missing samples are class 0."""
    X = np.concatenate([np.arange(n_left), 100 + np.arange(n_right), [np.nan] * n_missing])
    y = np.array([0] * n_left + [1] * n_right + [0] * n_missing)
    return X.reshape(-1, 1), y


@pytest.mark.parametrize(
    "n_left, n_right, left_weight, missing_child",
    [
        (3, 7, 1.0, 1),  # the heavier side takes the missing bin, whatever its class
        (7, 3, 1.0, 0),
        (5, 5, 1.0, 0),  # tie: the first child
        (3, 7, 5.0, 0),  # weight, not sample count, decides
    ],
)
def test_missing_bin_goes_to_the_heaviest_child(n_left, n_right, left_weight, missing_child):
    X, y = _one_cut_data(n_left, n_right)
    weights = np.where(X[:, 0] < 50, left_weight, 1.0)
    tree = Clf(max_depth=1).fit(X, y, weights)
    root = tree.nodes[tree.root]
    assert root["bin_to_partition"] == [0, 1, missing_child]
    assert tree.predict([[np.nan], [np.inf], [-np.inf]]).tolist() == [missing_child] * 3
    # The missing samples count in the child they were sent to.
    heavy = tree.nodes[root["children"][missing_child]]
    assert sum(heavy["class_weights"]) == (n_left * left_weight if missing_child == 0 else n_right) + 2


def test_feature_with_only_missing_values_is_never_a_routing():
    X = np.array([[np.nan, 0.0], [np.nan, 1.0], [np.nan, 2.0], [np.nan, 3.0]])
    tree = Clf().fit(X, [0, 0, 1, 1])
    assert tree.nodes[0]["routing_features"] == [1]


def test_growth_limits(noisy):
    X, _, target, _, _ = noisy
    tree = Reg(max_depth=2, max_branches=3, min_samples_leaf=10, min_samples_split=40)
    exported = tree.fit(X, target).to_dict()
    depth = {exported["root"]: 0}
    for node in exported["nodes"]:
        for child in node["children"]:
            depth[child] = depth[node["id"]] + 1
        if not node["is_leaf"]:
            assert 2 <= len(node["children"]) <= 3 and node["sample_count"] >= 40
            assert depth[node["id"]] < 2
    # A child holds at least min_samples_leaf samples (plus any missing ones).
    assert min(n["sample_count"] for n in exported["nodes"]) >= 10
    stump = Clf(min_impurity_decrease=0.9).fit(X, np.digitize(np.nan_to_num(X[:, 0]), [0.0]))
    assert stump.node_count == 1 and stump.nodes[0]["is_leaf"]


def test_zero_weight_samples_are_left_out():
    X = np.array([[0.0], [1.0], [2.0], [3.0], [10.0]])
    tree = Reg().fit(X, [1.0, 1.0, 5.0, 5.0, 100.0], sample_weight=[1, 1, 1, 1, 0])
    assert tree.predict([[10.0]]).tolist() == [5.0]
    assert tree.nodes[0]["sample_count"] == 4


LAYOUTS = {
    "float32 C order": lambda X: np.ascontiguousarray(X, dtype=np.float32),
    "float32 read-only": lambda X: _read_only(np.ascontiguousarray(X, dtype=np.float32)),
    "float32 Fortran order": lambda X: np.asfortranarray(X, dtype=np.float32),
    "float64 C order": lambda X: np.ascontiguousarray(X, dtype=np.float64),
    "every other column of a wider array": lambda X: np.repeat(X.astype(np.float32), 2, axis=1)[:, ::2],
    "nested list": lambda X: X.astype(np.float32).tolist(),
}


def _read_only(array):
    array.setflags(write=False)
    return array


@pytest.mark.parametrize("layout", sorted(LAYOUTS))
def test_every_layout_of_X_fits_and_predicts_alike(noisy, layout):
    """fit and predict read a float32 C-ordered X in place and convert any other X first: the
    tree, its predictions and the caller's array are the same whatever the layout."""
    X, y, _, weights, X_new = noisy
    reference = Clf(max_depth=3).fit(X.astype(np.float32), y, weights)
    given = LAYOUTS[layout](X)
    kept = np.array(given, dtype=np.float32, copy=True)
    tree = Clf(max_depth=3).fit(given, y, weights)
    assert tree.to_dict() == reference.to_dict()
    assert np.array_equal(tree.predict(LAYOUTS[layout](X_new)), reference.predict(X_new))
    assert np.array_equal(np.asarray(given, dtype=np.float32), kept, equal_nan=True)


def test_refit_replaces_the_model_and_a_failed_fit_keeps_it():
    X, y = _one_cut_data(4, 4, 0)
    tree = Clf()
    assert tree.fit(X, y) is tree
    before = tree.to_dict()
    with pytest.raises(ValueError, match=r"fit: y has 3 entries but X has 8 samples"):
        tree.fit(X, [0, 1, 0])
    assert tree.to_dict() == before
    tree.fit(np.hstack([X, X]), 1 - y)
    assert tree.n_features_in_ == 2 and tree.predict(np.hstack([X, X])).tolist() == (1 - y).tolist()


@pytest.fixture(scope="module")
def tied_and_missing():
    """Seven features with many tied values and some missing ones, and real-valued weights, so
    that tie order and summation order would show in the statistics if threads changed them."""
    rng = np.random.default_rng(3)
    X = np.round(rng.normal(size=(600, 7)), 1)
    X[rng.random(X.shape) < 0.05] = np.nan
    score = np.nan_to_num(X[:, 0]) * np.nan_to_num(X[:, 1]) + np.nan_to_num(X[:, 2])
    y = np.digitize(score + 0.4 * rng.normal(size=600), [-0.5, 0.5])
    weights = rng.exponential(1.0, size=600)
    return X, y, score + 0.3 * rng.normal(size=600), weights


@pytest.mark.parametrize("cls, criterion", [(Clf, "gini"), (Clf, "entropy"),
                                            (Reg, "squared_error"), (Reg, "absolute_error")])
@pytest.mark.parametrize("limits", [{"max_depth": 5, "max_branches": 2},
                                    {"max_branches": 3, "max_leaf_nodes": 9}])
def test_the_tree_does_not_depend_on_the_number_of_threads(tied_and_missing, cls, criterion,
                                                           limits):
    X, y, target, weights = tied_and_missing
    labels = y if cls is Clf else target
    grown = [cls(criterion, min_samples_leaf=2, **limits)
             .fit(X, labels, sample_weight=weights, n_threads=n).to_dict()
             for n in (1, 2, 3, 16)]
    assert all(tree == grown[0] for tree in grown[1:])


@pytest.mark.parametrize("n_threads", [0, -2, 1.0, 2.5, True, "2", None])
def test_n_threads_must_be_a_positive_integer(n_threads):
    X, y = _one_cut_data(4, 4, 0)
    for tree, labels in ((Clf(), y), (Reg(), y.astype(float))):
        with pytest.raises(ValueError,
                           match=r"^fit: n_threads must be a positive integer \(got .+\)$"):
            tree.fit(X, labels, n_threads=n_threads)
        assert not tree.fitted


def test_n_threads_is_keyword_only_and_takes_numpy_integers():
    X, y = _one_cut_data(4, 4, 0)
    with pytest.raises(TypeError):
        Clf().fit(X, y, None, 2)
    assert Clf().fit(X, y, n_threads=np.int64(2)).predict(X).tolist() == y.tolist()


def test_n_classes_given_or_inferred():
    X, y = _one_cut_data(3, 3, 0)
    assert Clf().fit(X, y).n_classes == 2
    tree = Clf(n_classes=5).fit(X, y)
    assert tree.n_classes == 5 and tree.predict_proba(X).shape == (6, 5)
    with pytest.raises(ValueError, match=r"fit: label 1 of sample 3 is not below numClasses \(1\)"):
        Clf(n_classes=1).fit(X, y)


# --- Export ---


def test_export_describes_the_fitted_structure(noisy):
    X, y, _, _, _ = noisy
    tree = Clf(" Log_Loss ", max_depth=3, max_branches=4, min_routing_gain=0.01,
               max_routing_depth=2)
    tree.fit(X, y)
    exported = tree.to_dict()
    assert exported["criterion"] == tree.criterion == "entropy"
    assert exported["discretizer_params"] == tree.discretizer_params == {
        "minLeafSize": 1, "minGainSplit": 0.01, "maxDepth": 2, "maxLeafNodes": 4}
    assert (tree.max_depth, tree.max_branches, tree.max_routing_depth) == (3, 4, 2)
    assert exported["fitted"] and exported["n_classes"] == 3 and exported["nodes"] == tree.nodes
    for node in exported["nodes"]:
        if node["is_leaf"]:
            assert node["routing"] is None and node["children"] == []
            continue
        assert node["routing"] == "univariate" and len(node["routing_features"]) == 1
        assert node["num_partitions"] == len(node["children"]) == len(node["thresholds"])
        assert node["bin_to_partition"][:-1] == list(range(len(node["children"])))
        assert node["thresholds"][-1] == math.inf and node["thresholds"] == sorted(node["thresholds"])


def test_export_text_of_a_hand_built_tree():
    tree = Clf()
    tree.build([[1, 2, 3], [], [], [4, 5], [], []],
               [[4, 4], [3, 0], [0, 2], [1, 2], [1, 0], [0, 2]])
    tree.set_univariate_routing(0, 1, [0.5, 2.25], bin_to_partition=[0, 1, 2, 1])
    tree.set_categorical_routing(3, [2, 0])
    assert tree.export_text(feature_names=["a", "b", "c"]) == (
        "|--- b <= 0.50\n"
        "|   |--- class: 0 (weights: 3.00 0.00)\n"
        "|--- 0.50 < b <= 2.25 or b is missing\n"
        "|   |--- class: 1 (weights: 0.00 2.00)\n"
        "|--- b > 2.25\n"
        "|   |--- c set or none of the chain's categories set or no indicator set\n"
        "|   |   |--- class: 0 (weights: 1.00 0.00)\n"
        "|   |--- a set\n"
        "|   |   |--- class: 1 (weights: 0.00 2.00)\n"
    )
    leaf = Reg()
    leaf.build([[]], [2.5], sample_counts=[7])
    assert leaf.export_text(decimals=1) == "|--- value: 2.5 (samples: 7)\n"
    with pytest.raises(ValueError, match=r"feature_names has 1 names but the tree routes on feature 1"):
        tree.export_text(feature_names=["a"])


# --- Hand-built trees ---


@pytest.fixture
def stump():
    """A root with three leaves, routed on feature 1 with cuts 0 and 1."""
    tree = Clf()
    tree.build([[1, 2, 3], [], [], []], [[1, 1, 1], [1, 0, 0], [0, 1, 0], [0, 0, 1]])
    return tree


@pytest.mark.parametrize(
    "bin_to_partition, expected",
    [
        # values: -1, 0 (on the cut: left), 0.5, 1, 7, NaN, +inf, -inf
        (None, [0, 0, 1, 1, 2, 0, 0, 0]),
        ([2, 1, 0, 1], [2, 2, 1, 1, 0, 1, 1, 1]),
    ],
)
def test_hand_built_univariate_routing(stump, bin_to_partition, expected):
    stump.set_univariate_routing(0, 1, [0.0, 1.0, math.inf], bin_to_partition)
    X = np.zeros((8, 2))
    X[:, 1] = [-1, 0, 0.5, 1, 7, np.nan, np.inf, -np.inf]
    assert stump.predict(X).tolist() == expected
    assert stump.apply(X).tolist() == [e + 1 for e in expected]
    root = stump.nodes[0]
    assert root["thresholds"] == [0.0, 1.0, math.inf]
    assert root["num_partitions"] == 3 and root["routing_features"] == [1]


def test_hand_built_categorical_routing(stump):
    stump.set_categorical_routing(0, [2, 0, 3], bin_to_partition=[1, 2, 0, 0, 0])
    X = np.array([
        [0, 0, 1, 0],        # indicator 2 first in the chain: bin 0
        [1, 0, 1, 0],        # 2 and 0 both set: the first in chain order wins
        [1, 0, 0, 1],        # 0: bin 1
        [0, 0, 0, 0.5],      # 0.5 counts as set: bin 2
        [0, 1, 0.49, 0],     # none set (row 1 is not an indicator): missing bin
        [np.nan, 0, np.nan, 0],  # NaN is unset
    ])
    assert stump.predict(X).tolist() == [1, 1, 2, 0, 0, 0]
    root = stump.nodes[0]
    assert root["routing"] == "categorical" and root["bin_categories"] == [2, 0, 3, None]
    exported = stump.to_dict()
    assert [walk(exported, x)[-1] for x in X] == stump.apply(X).tolist()


def test_hand_built_regression_tree_and_unfitting():
    tree = Reg("absolute_error")
    tree.build([[1, 2], [], []], [0.0, -1.0, 4.0], stats=[[], [], []], sample_counts=[5, 2, 3])
    tree.set_univariate_routing(0, 0, [10.0])
    assert tree.predict([[9.0], [11.0]]).tolist() == [-1.0, 4.0]
    assert tree.nodes[2] == {
        "id": 2, "is_leaf": True, "children": [], "num_partitions": 0, "routing_features": [],
        "bin_to_partition": [], "routing": None, "value": 4.0, "stats": [], "sample_count": 3}
    tree.fitted = False
    with pytest.raises(RuntimeError, match=r"^predict: the tree is not fitted; call fit or build first$"):
        tree.predict([[0.0]])


@pytest.mark.parametrize(
    "override, message",
    [
        (dict(routing_features=[]), r"^routingFeatures is empty$"),
        (dict(drop_discretizer=True), r"^innerDiscretizer is not set$"),
        (dict(bin_to_partition=[]), r"^binToPartition is empty$"),
        (dict(bin_to_partition=[0, 1]), r"^bin out of range$"),
        (dict(bin_to_partition=[0, 1, 3, 0]),
         r"^predict: node 0 routed a sample to partition 3 but has 3 children$"),
    ],
)
def test_broken_routing_members_raise_clear_errors(stump, override, message):
    stump.set_univariate_routing(0, 1, [0.0, 1.0])
    stump.override_routing(0, **override)
    X = np.array([[0.0, 2.0]])
    with pytest.raises(RuntimeError, match=message):
        stump.predict(X)


@pytest.mark.parametrize("route", [
    lambda tree: tree.set_univariate_routing(0, 5, [0.0, 1.0]),
    lambda tree: tree.set_categorical_routing(0, [0, 5], [0, 1, 2, 0]),
], ids=["univariate", "categorical"])
@pytest.mark.parametrize("n_samples", [1, 0])
def test_routing_feature_beyond_x(stump, route, n_samples):
    route(stump)
    for method in (stump.predict, stump.apply):
        with pytest.raises(ValueError, match=f"^{method.__name__}: X has 2 features but the tree "
                                             "routes on feature 5, so it needs at least 6$"):
            method(np.zeros((n_samples, 2)))
    stump.override_routing(0, routing_features=[2**64 - 1], num_partitions=7)
    assert stump.nodes[0]["num_partitions"] == 7
    with pytest.raises(ValueError, match="routes on feature 18446744073709551615"):
        stump.apply(np.zeros((1, 2)))


def test_inner_node_without_routing_fails_when_reached():
    tree = Clf()
    tree.build([[1], []], [[1, 0], [1, 0]])
    with pytest.raises(RuntimeError, match=r"^routingFeatures is empty$"):
        tree.predict([[0.0]])
    assert tree.predict(np.zeros((0, 1))).shape == (0,)


@pytest.mark.parametrize(
    "children, root, message",
    [
        ([[1], [0]], 0, r"build: node 0 is reached twice from the root"),
        ([[1, 1], []], 0, r"build: node 1 is reached twice from the root"),
        ([[0]], 0, r"build: node 0 is reached twice from the root"),
        ([[1, 2], []], 0, r"build: child 2 of node 0 is not below the node count 2"),
        ([[], []], 2, r"build: root 2 is not below the node count 2"),
        ([], 0, r"build: root 0 is not below the node count 0"),
    ],
)
def test_build_rejects_what_is_not_a_tree(children, root, message):
    with pytest.raises(ValueError, match=message):
        Clf().build(children, [[1.0]] * len(children), root=root)


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda t: t.build([[1], []], [[1, 0]]), ValueError,
         r"build: class_weights has 1 entries but children has 2"),
        (lambda t: t.build([[1], []], [[1, 0], [1]]), ValueError,
         r"same positive number of class weights \(node 1 has 1, node 0 has 2\)"),
        (lambda t: t.build([[1], []], [[1, 0], [1, -1]]), ValueError,
         r"class_weights\[1\]\[1\] = -1 must be finite and >= 0"),
        (lambda t: t.build([[1.5], []], [[1], [1]]), TypeError,
         r"every entry of children\[0\] must be an integer >= 0 \(got float\)"),
        (lambda t: t.set_univariate_routing(1, 0, [0.0]), ValueError,
         r"set_univariate_routing: node 1 has no children to route to"),
        (lambda t: t.set_univariate_routing(9, 0, [0.0]), IndexError,
         r"set_univariate_routing: node 9 is not below the node count 3"),
        (lambda t: t.set_univariate_routing(0, 0, [1.0, 1.0]), ValueError,
         r"thresholds must be finite and strictly ascending \(entry 1\)"),
        (lambda t: t.set_univariate_routing(0, 0, [math.nan]), ValueError,
         r"thresholds must be finite and strictly ascending \(entry 0\)"),
        (lambda t: t.set_univariate_routing(0, 0, []), ValueError,
         r"set_univariate_routing: the routing has 1 bins for 2 children; give bin_to_partition"),
        (lambda t: t.set_univariate_routing(0, 0, [0.0], [0, 1]), ValueError,
         r"set_univariate_routing: bin_to_partition needs 3 entries \(got 2\)"),
        (lambda t: t.set_univariate_routing(0, 0, [0.0], [0, 2, 1]), ValueError,
         r"bin_to_partition\[1\] = 2 is not below the child count 2"),
        (lambda t: t.set_categorical_routing(0, [1, 1]), ValueError,
         r"set_categorical_routing: features must be distinct and not empty"),
        (lambda t: t.set_categorical_routing(0, []), ValueError,
         r"set_categorical_routing: features must be distinct and not empty"),
        (lambda t: t.override_routing(3), IndexError,
         r"override_routing: node 3 is not below the node count 3"),
    ],
)
def test_hand_building_errors(call, error, message):
    tree = Clf()
    tree.build([[1, 2], [], []], [[1, 1], [1, 0], [0, 1]])
    with pytest.raises(error, match=message):
        call(tree)


# --- Argument errors ---


@pytest.mark.parametrize(
    "kwargs, error, message",
    [
        (dict(criterion="squared_error"), ValueError,
         r"criterion must be 'gini', 'entropy', or 'log_loss' \(got 'squared_error'\)"),
        (dict(max_depth=0), ValueError, r"max_depth must be None or an integer >= 1 \(got 0\)"),
        (dict(max_depth=2.0), TypeError, r"max_depth must be None or an integer >= 1 \(got float\)"),
        (dict(max_depth=True), TypeError, r"max_depth must be None or an integer >= 1 \(got bool\)"),
        (dict(min_samples_split=1), ValueError, r"min_samples_split must be an integer >= 2 \(got 1\)"),
        (dict(min_samples_split=None), TypeError, r"min_samples_split must be an integer >= 2"),
        (dict(min_samples_leaf=0), ValueError, r"min_samples_leaf must be an integer >= 1 \(got 0\)"),
        (dict(max_branches=1), ValueError, r"max_branches must be None or an integer >= 2 \(got 1\)"),
        (dict(max_routing_depth=-3), ValueError, r"max_routing_depth must be None or an integer >= 1 \(got -3\)"),
        (dict(min_routing_gain=-0.5), ValueError, r"min_routing_gain must be a finite number >= 0 \(got -0.5\)"),
        (dict(min_impurity_decrease=math.inf), ValueError,
         r"min_impurity_decrease must be a finite number >= 0 \(got inf\)"),
        (dict(n_classes=0), ValueError, r"n_classes must be None or an integer >= 1 \(got 0\)"),
    ],
)
def test_constructor_argument_errors(kwargs, error, message):
    with pytest.raises(error, match=message):
        Clf(**kwargs)


def test_regression_constructor_accepts_its_criteria_only():
    assert [Reg(c).criterion for c in ("MSE", "mae", "absolute_error")] == [
        "squared_error", "absolute_error", "absolute_error"]
    with pytest.raises(ValueError, match=r"criterion must be 'squared_error', 'mse', 'absolute_error', or 'mae' \(got 'gini'\)"):
        Reg("gini")
    with pytest.raises(TypeError):
        Reg(criterion=3)
    assert Reg(max_depth=np.int64(3)).max_depth == 3


X4 = np.arange(8.0).reshape(4, 2)


@pytest.mark.parametrize(
    "tree, args, error, message",
    [
        (Clf, (X4[:, 0], [0, 1, 0, 1]), ValueError, r"fit: X must be 2-D with shape \(n_samples, n_features\) \(got 1 dimensions\)"),
        (Clf, (np.zeros((0, 2)), []), ValueError, r"fit: X needs at least one sample and one feature \(got 0 x 2\)"),
        (Clf, ([["a", "b"]] * 4, [0, 1, 0, 1]), TypeError, r"fit: X cannot be converted to a float32 array"),
        (Clf, (X4, [0, 1, 0]), ValueError, r"fit: y has 3 entries but X has 4 samples"),
        (Clf, (X4, [[0, 1, 0, 1]]), ValueError, r"fit: y must be 1-D \(got 2 dimensions\)"),
        (Clf, (X4, [0, 1, -1, 1]), ValueError, r"fit: y\[2\] = -1 is not a class label \(a non-negative integer\)"),
        (Clf, (X4, [0, 1, 0.5, 1]), ValueError, r"fit: y\[2\] = 0.5 is not a class label"),
        (Clf, (X4, [0, 1, np.nan, 1]), ValueError, r"fit: y\[2\] = nan is not a class label"),
        (Clf, (X4, [0, 1, 0, 1], [1, 1, -1, 1]), ValueError, r"fit: sample_weight\[2\] = -1 is not a finite non-negative number"),
        (Clf, (X4, [0, 1, 0, 1], [1, 1, np.inf, 1]), ValueError, r"fit: sample_weight\[2\] = inf is not a finite non-negative number"),
        (Clf, (X4, [0, 1, 0, 1], [1, 1]), ValueError, r"fit: sample_weight has 2 entries but X has 4 samples"),
        (Clf, (X4, [0, 1, 0, 1], [0, 0, 0, 0]), ValueError, r"fit: the total sample weight must be positive"),
        (Reg, (X4, [0.0, 1.0, np.inf, 1.0]), ValueError, r"fit: y\[2\] = inf is not finite"),
        (Reg, (X4, "abcd"), TypeError, r"fit: y cannot be converted to a numeric array"),
    ],
)
def test_fit_argument_errors(tree, args, error, message):
    with pytest.raises(error, match=message):
        tree().fit(*args)


@pytest.mark.parametrize("method", ["predict", "predict_proba", "apply"])
def test_prediction_argument_errors(method):
    tree = Clf()
    with pytest.raises(RuntimeError, match=rf"^{method}: the tree is not fitted; call fit or build first$"):
        getattr(tree, method)(X4)
    tree.fit(X4, [0, 0, 1, 1])
    with pytest.raises(ValueError, match=rf"^{method}: X has 3 features but the tree was fitted on 2$"):
        getattr(tree, method)(np.zeros((1, 3)))
    with pytest.raises(ValueError, match=rf"^{method}: X must be 2-D"):
        getattr(tree, method)(np.zeros(2))
