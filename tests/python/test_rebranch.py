"""Rebranch: argument checks and their order, routing errors, leaf refits against NumPy, and
properties of refinement on fitted trees."""

import re
import threading

import numpy as np
import pytest

import OrvexTrees  # registers the tree classes Rebranch recognises
import Rebranch

Clf = OrvexTrees.ClassificationOrvexTree
Reg = OrvexTrees.RegressionOrvexTree
refine = Rebranch.Rebranch


# --- Hand-built trees and data ---


def stump(left=0, right=1, n_classes=2, cut=0.0):
    """Root 0 routed on feature 0 (x <= cut to child 0, x > cut to child 1, missing to child 0)
    with two leaves predicting the given classes."""
    weights = [[0.0] * n_classes for _ in range(3)]
    weights[1][left] = 1.0
    weights[2][right] = 1.0
    tree = Clf()
    tree.build([[1, 2], [], []], weights)
    tree.set_univariate_routing(0, 0, [cut])
    return tree


def four_points():
    """Samples at -2, -1 (class 0) and 1, 2 (class 1), float32 and C-ordered."""
    return np.array([[-2.0], [-1.0], [1.0], [2.0]], dtype=np.float32), np.array([0, 0, 1, 1])


def read_only(array):
    array.flags.writeable = False
    return array


# --- Module surface ---


def test_module_and_function_texts():
    assert Rebranch.__doc__ == "Rebranch refinement for fitted orvex trees."
    assert refine.__doc__ == (
        "Rebranch(tree: object, X: numpy.ndarray, y: numpy.ndarray, sample_weight: object = "
        "None, n_runs: int = 10, lambda_: float = 0.0) -> None\n\n"
        "Refine a fitted ClassificationOrvexTree or RegressionOrvexTree in place. X is "
        "(n_samples, n_features) float32; y is 1-D class labels (uint) or float targets matching "
        "the tree type. Runs up to n_runs bottom-up sweeps; lambda_ penalizes non-constant "
        "routing splits by lambda_ * totalSampleWeight in weighted reward units.\n"
    )


# --- Argument checks, in their order; a refused call leaves the tree as it was ---

X4, Y4 = four_points()
NOT_SUPPORTED = (
    "Rebranch: tree type is not supported; expected a ClassificationOrvexTree or "
    "RegressionOrvexTree from OrvexTrees"
)


def unfitted_stump():
    tree = stump(cut=5.0)
    tree.fitted = False
    return tree


def fitted_stump():
    return Clf(max_depth=1).fit(X4, Y4)


CHECKS = [
    # (id, arguments replacing the valid ones, error type, start of the message)
    ("X_1d", dict(X=X4.ravel()), ValueError, "X must be 2-D (n_samples, n_features); got ndim=1"),
    ("X_before_tree", dict(X=X4.ravel(), tree=object()), ValueError, "X must be 2-D"),
    ("X_read_only_float32", dict(X=read_only(X4.copy())), ValueError, "array is not writeable"),
    ("weight_2d", dict(sample_weight=np.ones((4, 1))), ValueError,
     "sample_weight must be 1-D; got ndim=2"),
    ("weight_scalar", dict(sample_weight=1.0), ValueError, "sample_weight must be 1-D; got ndim=0"),
    ("weight_length", dict(sample_weight=[1.0] * 5), ValueError,
     "sample_weight length must equal X.shape[0]"),
    ("weight_read_only", dict(sample_weight=read_only(np.ones(4, np.float32))), ValueError,
     "array is not writeable"),
    ("weight_before_tree", dict(sample_weight=[1.0] * 5, tree=object()), ValueError,
     "sample_weight length"),
    ("tree_plain_object", dict(tree=object()), RuntimeError, NOT_SUPPORTED),
    ("tree_before_y", dict(tree=object(), y=np.zeros((4, 1))), RuntimeError, NOT_SUPPORTED),
    ("y_2d", dict(y=Y4.reshape(4, 1)), ValueError, "y must be 1-D; got ndim=2"),
    ("y_length", dict(y=Y4[:3]), ValueError,
     "y.shape[0] must equal X.shape[0] (number of samples)"),
    ("y_before_fitted", dict(tree=unfitted_stump(), y=Y4[:3]), ValueError, "y.shape"),
    ("unfitted", dict(tree=unfitted_stump()), RuntimeError, "Rebranch: model is not fitted"),
    ("X_narrower_than_a_routing", dict(X=np.zeros((4, 0), np.float32)), ValueError,
     "Rebranch: X has 0 features but the tree routes on feature 0, so it needs at least 1"),
    ("X_wider_than_fit", dict(tree=fitted_stump(), X=np.c_[X4, X4]), ValueError,
     "Rebranch: X has 2 features but the tree was fitted on 1"),
    ("width_before_labels", dict(X=np.c_[X4, X4], tree=fitted_stump(), y=np.array([0, 5, 1, 1])),
     ValueError, "Rebranch: X has 2 features"),
    ("label_not_below_classes", dict(y=np.array([0, 2, 1, 1])), ValueError,
     "Rebranch: label 2 of sample 1 is not below numClasses (2)"),
    ("negative_label", dict(y=np.array([0, -1, 1, 1])), ValueError,
     "Rebranch: label -1 of sample 1 is not a class number 0 .. numClasses - 1"),
    ("nan_weight", dict(sample_weight=[1.0, np.nan, 1.0, 1.0]), ValueError,
     "Rebranch: sample_weight[1] = nan is not a finite number >= 0"),
    ("infinite_weight", dict(sample_weight=[1.0, 1.0, np.inf, 1.0]), ValueError,
     "Rebranch: sample_weight[2] = inf is not a finite number >= 0"),
    ("negative_weight", dict(sample_weight=[1.0, 1.0, 1.0, -0.5]), ValueError,
     "Rebranch: sample_weight[3] = -0.5 is not a finite number >= 0"),
    ("X_not_an_array", dict(X=X4.tolist()), TypeError, "incompatible function arguments"),
    ("y_not_an_array", dict(y=Y4.tolist()), TypeError, "incompatible function arguments"),
    ("n_runs_negative", dict(n_runs=-1), TypeError, "incompatible function arguments"),
    ("n_runs_float", dict(n_runs=1.5), TypeError, "incompatible function arguments"),
    ("lambda_not_a_number", dict(lambda_="0.5"), TypeError, "incompatible function arguments"),
]


@pytest.mark.parametrize(
    "replace, error, message", [c[1:] for c in CHECKS], ids=[c[0] for c in CHECKS]
)
def test_refused_arguments_leave_the_tree_untouched(replace, error, message):
    tree = stump(cut=5.0)  # a refine would move the cut
    arguments = dict(tree=tree, X=X4.copy(), y=Y4, sample_weight=None, n_runs=3, lambda_=0.0)
    arguments.update(replace)
    target = arguments["tree"]
    before = target.to_dict() if isinstance(target, Clf) else None
    with pytest.raises(error, match=re.escape(message)):
        refine(**arguments)
    if before is not None:
        assert target.to_dict() == before


def test_regression_float32_targets_are_viewed_so_read_only_ones_are_refused():
    tree = Reg()
    tree.build([[1, 2], [], []], [0.0, 0.0, 1.0])
    tree.set_univariate_routing(0, 0, [5.0])
    before = tree.to_dict()
    with pytest.raises(ValueError, match="array is not writeable"):
        refine(tree, X4.copy(), read_only(np.array([0, 0, 1, 1], np.float32)))
    assert tree.to_dict() == before
    refine(tree, X4.copy(), read_only(np.array([0, 0, 1, 1], np.float64)))  # converted: a copy
    assert tree.nodes[0]["thresholds"] == [0.0, np.inf]


def test_converted_inputs_refine_like_clean_ones():
    """Read-only float64 X, labels given as floats (truncated as NumPy casts them) and weights
    given as a list give the same tree as the clean inputs."""
    clean = stump(cut=5.0)
    refine(clean, X4.copy(), Y4, sample_weight=np.ones(4, np.float32))
    converted = stump(cut=5.0)
    refine(
        converted,
        read_only(X4.astype(np.float64)),
        np.array([0.2, 0.9, 1.5, 1.99]),
        sample_weight=[1, 1, 1, 1],
    )
    assert converted.to_dict() == clean.to_dict()
    assert clean.nodes[0]["thresholds"] == [0.0, np.inf]


# --- Trees and calls that change nothing ---


def root_leaf():
    tree = Clf()
    tree.build([[]], [[3.0, 1.0]])
    return tree


def single_child():
    tree = Clf()
    tree.build([[1], []], [[0.0, 0.0], [5.0, 1.0]])
    tree.set_univariate_routing(0, 0, [])
    return tree


@pytest.mark.parametrize(
    "make_tree, n_runs",
    [(root_leaf, 10), (single_child, 10), (lambda: stump(cut=5.0), 0)],
    ids=["root_leaf", "single_child", "n_runs_0"],
)
def test_nothing_changes_not_even_stale_leaf_statistics(make_tree, n_runs):
    tree = make_tree()
    before = tree.to_dict()
    assert refine(tree, X4.copy(), Y4, n_runs=n_runs) is None
    assert tree.to_dict() == before


# --- Routing choices seen from Python ---


@pytest.mark.parametrize(
    "extra_weight, lambda_, expected_map",
    [(0.0, 0.25, [0, 1, 0]), (4.0, 0.25, [0, 0]), (4.0, 0.2, [0, 1, 0])],
    ids=["split_pays_0.25", "split_pays_0.5_and_ties", "split_pays_0.4"],
)
def test_penalty_is_scaled_by_the_whole_training_weight(extra_weight, lambda_, expected_map):
    """Four caring samples (present and constant routings score 0.5, the split at 0 scores 1)
    and two class-2 samples that no child predicts, carrying extra_weight: the split pays
    lambda_ * total weight / care weight, and the constant routing wins a tie."""
    tree = stump(cut=5.0, n_classes=3)
    X = np.array([[-2.0], [-1.0], [1.0], [2.0], [3.0], [4.0]], dtype=np.float32)
    y = np.array([0, 0, 1, 1, 2, 2])
    weights = [1, 1, 1, 1, extra_weight / 2, extra_weight / 2]
    refine(tree, X, y, sample_weight=weights, n_runs=1, lambda_=lambda_)
    root = tree.nodes[0]
    assert root["bin_to_partition"] == expected_map
    assert root["routing_features"] == [0] and root["num_partitions"] == 2


def test_zero_weights_count_samples_and_install_the_constant_routing():
    """With every weight 0 all rewards sum to 0, so the constant routing (partition 0) ties the
    present one and is installed; the leaf refit then leaves zero class totals everywhere."""
    tree = stump()
    X, y = four_points()
    refine(tree, X, y[::-1].copy(), sample_weight=np.zeros(4), n_runs=1, lambda_=1.0)
    assert tree.nodes[0]["bin_to_partition"] == [0, 0]
    assert [node["class_weights"] for node in tree.nodes] == [[0.0, 0.0]] * 3


def neighbours(lower):
    """lower as float32 and the float32 right above it."""
    lower = np.float32(lower)
    return lower, np.nextafter(lower, np.float32(np.inf))


# Pairs of neighbouring floats at magnitudes where the splitter may cut between them; the cut is
# their midpoint in double, which narrows to the upper value when its mantissa is even.
BOUNDARY_PAIRS = {
    "midpoint_narrows_up": neighbours(2.0 + 2.0**-22),
    "midpoint_narrows_down": neighbours(2.0),
    "large_narrows_up": neighbours(1000.0 + 2.0**-14),
    "large_narrows_down": neighbours(1000.0),
    "negative_narrows_up": neighbours(-(2.0 + 2.0**-22)),
    "negative_narrows_down": neighbours(-(2.0 + 2.0**-21)),
}


@pytest.mark.parametrize("lower, upper", BOUNDARY_PAIRS.values(), ids=BOUNDARY_PAIRS.keys())
def test_a_cut_between_neighbouring_floats_is_scored_as_it_routes(lower, upper):
    """Ten samples of each class on two neighbouring values and a root that sends them all to
    the class-0 leaf: the cut between them separates them perfectly once installed, so it must
    win, whichever way its threshold would round to single precision."""
    X = np.repeat([lower, upper], 10).astype(np.float32).reshape(-1, 1)
    y = np.repeat([0, 1], 10)
    tree = stump(cut=5000.0)
    refine(tree, X, y, n_runs=1)
    threshold = tree.nodes[0]["thresholds"][0]
    assert float(lower) <= threshold < float(upper)
    assert np.array_equal(tree.predict(X), y)


# --- Broken routings on a node that samples reach ---


def deep_tree(broken_child_bin=None):
    """Root 0 (x0 <= 0 to node 1, else leaf 2); node 1 routes x1 <= 0 to leaf 3, else leaf 4.
    Every leaf predicts class 0. broken_child_bin, if given, replaces node 1's bin map."""
    tree = Clf()
    tree.build([[1, 2], [3, 4], [], [], []], [[1.0, 0.0]] * 5)
    tree.set_univariate_routing(0, 0, [0.0], bin_to_partition=[0, 1, 0])
    tree.set_univariate_routing(1, 1, [0.0], bin_to_partition=broken_child_bin or [0, 1, 0])
    return tree


ROUTING_ERRORS = [
    # (id, override_routing arguments for the root, error type, message)
    ("partition_past_children", dict(bin_to_partition=[0, 2, 0]), RuntimeError,
     "rebranch::computeNodeSamples: routed partition out of range"),
    ("no_routing_features", dict(routing_features=[]), RuntimeError, "routingFeatures is empty"),
    ("feature_past_X", dict(routing_features=[7]), ValueError,
     "Rebranch: X has 2 features but the tree routes on feature 7, so it needs at least 8"),
    ("no_discretizer", dict(drop_discretizer=True), RuntimeError, "innerDiscretizer is not set"),
    ("empty_bin_map", dict(bin_to_partition=[]), RuntimeError, "binToPartition is empty"),
    ("bin_past_map", dict(bin_to_partition=[0]), RuntimeError, "bin out of range"),
]


@pytest.mark.parametrize(
    "override, error, message", [c[1:] for c in ROUTING_ERRORS], ids=[c[0] for c in ROUTING_ERRORS]
)
def test_routing_errors_are_reported(override, error, message):
    tree = deep_tree()
    tree.override_routing(0, **override)
    X = np.array([[-1.0, -1.0], [-1.0, 1.0], [1.0, 1.0]], dtype=np.float32)
    with pytest.raises(error, match=re.escape(message)):
        refine(tree, X, np.array([0, 1, 1]))


def test_walking_a_sample_into_a_broken_subtree_is_reported():
    """Only samples with x0 > 0 meet node 1's broken bin, and they reach node 1 only when the
    root drops them into each child subtree to build its care set."""
    tree = deep_tree(broken_child_bin=[0, 0, 0])
    tree.override_routing(1, bin_to_partition=[0, 2, 0])
    X = np.array([[-1.0, -1.0], [1.0, 1.0]], dtype=np.float32)
    with pytest.raises(RuntimeError, match="rebranch::walkToLeaf: routed partition out of range"):
        refine(tree, X, np.array([0, 1]))


# --- Leaf refits against a NumPy recomputation ---


def grid_data(seed, n=400, n_features=4):
    """Features on a grid of step 0.25, so that no two distinct values are neighbouring floats;
    a label in 0..2 and a target that depend on them; positive weights."""
    rng = np.random.default_rng(seed)
    X = (rng.integers(-40, 40, size=(n, n_features)) / 4).astype(np.float32)
    score = X[:, 0] + 0.5 * X[:, 1] ** 2 / 10 + rng.normal(scale=2.0, size=n)
    labels = np.digitize(score, [-2.0, 3.0])
    targets = (score + 0.5 * X[:, 2]).astype(np.float32)
    weights = rng.integers(1, 5, size=n).astype(np.float32)
    return X, labels, targets, weights


def weighted_median(values, weights):
    """First sorted value whose cumulative weight exceeds half the total; the midpoint with the
    value before when the weight before it is exactly half (within 1e-12)."""
    order = np.argsort(values, kind="stable")
    v = np.asarray(values, np.float64)[order]
    w = np.asarray(weights, np.float64)[order]
    half = w.sum() * 0.5
    cumulative = np.cumsum(w)
    k = int(np.flatnonzero(cumulative > half)[0])
    before = cumulative[k] - w[k]
    return (v[k - 1] + v[k]) / 2 if k > 0 and abs(before - half) <= 1e-12 else v[k]


@pytest.mark.parametrize("criterion", ["squared_error", "absolute_error"])
def test_regression_leaves_are_refit_from_the_samples_that_reach_them(criterion):
    X_fit, _, y_fit, _ = grid_data(1)
    X, _, y, w = grid_data(2)  # other data, so the refit visibly replaces the fitted statistics
    tree = Reg(criterion=criterion, max_depth=3).fit(X_fit, y_fit)
    refine(tree, X, y, sample_weight=w)
    leaves = tree.apply(X)
    for node in tree.nodes:
        if not node["is_leaf"]:
            continue
        inside = leaves == node["id"]
        ys, ws = y[inside].astype(np.float64), w[inside].astype(np.float64)
        assert node["sample_count"] == inside.sum()
        if not inside.any():
            assert node["value"] == 0.0
        elif criterion == "squared_error":
            assert node["value"] == pytest.approx(np.sum(ws * ys) / np.sum(ws), rel=1e-12)
            assert node["stats"] == pytest.approx(
                [np.sum(ws * ys), np.sum(ws * ys * ys)], rel=1e-6
            )
        else:
            assert node["value"] == weighted_median(ys, ws)
            assert node["stats"] == []


def test_class_totals_are_refit_at_every_node():
    X_fit, labels_fit, _, _ = grid_data(3)
    X, labels, _, w = grid_data(4)
    tree = Clf(max_depth=3).fit(X_fit, labels_fit)
    refine(tree, X, labels, sample_weight=w)
    leaves = tree.apply(X)
    nodes = tree.nodes
    for node in nodes:
        if node["is_leaf"]:
            inside = leaves == node["id"]
            expected = np.bincount(labels[inside], weights=w[inside], minlength=3)
        else:  # every sample of an inner node reaches one of its children
            expected = np.sum([nodes[c]["class_weights"] for c in node["children"]], axis=0)
        assert node["class_weights"] == pytest.approx(expected, rel=1e-12)


# --- Properties of refinement with lambda_ = 0 on fitted trees ---
#
# A refit changes a node only when the new routing scores at least as well on the care samples
# as the present one, and rewards are computed from the leaves the samples would reach. For a
# regression tree a reward is minus the sample's error, so the weighted error of the node's
# samples cannot grow; for a classification tree a reward is 1 for every correct child, so the
# weighted number of correct predictions cannot shrink. The leaf refit that follows puts the
# weighted mean, median or majority at every leaf, which can only lower the error again. Samples
# that "do not care" may differ by the care tolerance, 1e-9 relative. Multi-way trees and
# missing values are covered by test_rebranch_never_worse.py.


def weighted_accuracy(tree, X, labels, w):
    return float(np.sum(w * (tree.predict(X) == labels)))


def weighted_error(tree, X, targets, w, criterion):
    residual = tree.predict(X) - targets.astype(np.float64)
    return float(np.sum(w * (residual**2 if criterion == "squared_error" else np.abs(residual))))


@pytest.mark.parametrize("seed", [5, 6, 7])
def test_sweeps_never_lower_the_weighted_accuracy_of_binary_classification_trees(seed):
    X, labels, _, w = grid_data(seed)
    tree = Clf(max_depth=4, max_branches=2).fit(X, labels)
    noisy = np.where(np.arange(len(labels)) % 5 == 0, (labels + 1) % 3, labels)
    scores = [weighted_accuracy(tree, X, noisy, w)]
    for _ in range(4):
        refine(tree, X, noisy, sample_weight=w, n_runs=1)
        scores.append(weighted_accuracy(tree, X, noisy, w))
    assert scores == sorted(scores), scores
    assert scores[-1] > scores[0]
    for node in tree.nodes:
        if not node["is_leaf"]:
            assert len(node["children"]) == node["num_partitions"] == 2


@pytest.mark.parametrize("criterion", ["squared_error", "absolute_error"])
@pytest.mark.parametrize("max_branches", [2, None], ids=["binary", "multiway"])
def test_sweeps_never_raise_the_weighted_error_of_regression_trees(criterion, max_branches):
    X, _, targets, w = grid_data(8)
    tree = Reg(criterion=criterion, max_depth=3, max_branches=max_branches).fit(X, targets)
    shifted = targets + np.where(X[:, 3] > 0, 3.0, -3.0).astype(np.float32)
    errors = [weighted_error(tree, X, shifted, w, criterion)]
    for _ in range(4):
        refine(tree, X, shifted, sample_weight=w, n_runs=1)
        errors.append(weighted_error(tree, X, shifted, w, criterion))
    slack = 1e-9 * (errors[0] + w.sum())
    assert all(b <= a + slack for a, b in zip(errors, errors[1:])), errors
    assert errors[-1] < errors[0]
    for node in tree.nodes:
        if not node["is_leaf"]:
            assert node["num_partitions"] == len(node["children"])
            assert len(node["routing_features"]) == 1


@pytest.mark.parametrize("max_branches", [2, 3], ids=["binary", "multiway"])
@pytest.mark.parametrize("kind", ["classification", "regression"])
def test_many_runs_end_where_single_sweeps_stop_changing_the_tree(kind, max_branches):
    """Sweeps stop once one leaves the tree as it was, so n_runs=1000 gives the tree that one
    sweep at a time reaches when a sweep no longer changes it."""
    X, labels, targets, w = grid_data(11)
    if kind == "classification":
        fresh = lambda: Clf(max_depth=4, max_branches=max_branches).fit(X, labels)
        y = np.where(np.arange(len(labels)) % 4 == 0, (labels + 1) % 3, labels)
    else:
        fresh = lambda: Reg(max_depth=3, max_branches=max_branches).fit(X, targets)
        y = targets + np.where(X[:, 3] > 0, 3.0, -3.0).astype(np.float32)
    many = fresh()
    refine(many, X, y, sample_weight=w, n_runs=1000)
    stepwise, previous, sweeps = fresh(), None, 0
    while stepwise.to_dict() != previous:
        previous = stepwise.to_dict()
        refine(stepwise, X, y, sample_weight=w, n_runs=1)
        sweeps += 1
    assert 1 < sweeps < 50
    assert many.to_dict() == stepwise.to_dict()


# --- Threads ---


def test_two_threads_refine_two_trees_like_one_after_the_other():
    X, labels, targets, w = grid_data(9, n=3000, n_features=6)

    def fresh_pair():
        return (
            Clf(max_depth=6, max_branches=3).fit(X, labels),
            Reg(max_depth=6, max_branches=3).fit(X, targets),
        )

    jobs = [(labels[::-1].copy(),), (targets[::-1].copy(),)]
    sequential = fresh_pair()
    for tree, (y,) in zip(sequential, jobs):
        refine(tree, X, y, sample_weight=w, n_runs=3)

    parallel = fresh_pair()
    start = threading.Barrier(2)
    failures = []

    def work(tree, y):
        start.wait()
        try:
            refine(tree, X, y, sample_weight=w, n_runs=3)
        except Exception as error:  # reported below, in the main thread
            failures.append(error)

    threads = [threading.Thread(target=work, args=(t, y)) for t, (y,) in zip(parallel, jobs)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []
    for done_alone, done_together in zip(sequential, parallel):
        assert done_together.to_dict() == done_alone.to_dict()
