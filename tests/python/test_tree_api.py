"""The tree API scikit-learn users expect: depth and leaf count, impurity importances, class
weights, the leaf limit of best-first growth and random_state, each against an independent
oracle (scikit-learn's own trees, a NumPy recomputation, brute force)."""

import numpy as np
import pytest
from sklearn.base import clone
from sklearn.datasets import load_breast_cancer, load_diabetes
from sklearn.tree import DecisionTreeClassifier, DecisionTreeRegressor
from sklearn.utils.class_weight import compute_sample_weight

import orvex
from orvex import OrvexTreeClassifier, OrvexTreeRegressor
from orvex._criteria import (
    CLASSIFICATION,
    CLASSIFICATION_CRITERIA,
    REGRESSION_CRITERIA,
    task_of,
)
from orvex._refinement import penalised_loss


@pytest.fixture(scope="module")
def cancer():
    X, y = load_breast_cancer(return_X_y=True)
    return X[:, :8], y


@pytest.fixture(scope="module")
def diabetes():
    return load_diabetes(return_X_y=True)


def _data(name, cancer, diabetes):
    return cancer if name == "cancer" else diabetes


SKLEARN_TREES = [
    ("cancer", DecisionTreeClassifier, "gini"),
    ("cancer", DecisionTreeClassifier, "entropy"),
    ("diabetes", DecisionTreeRegressor, "squared_error"),
]


@pytest.mark.parametrize(("data", "tree_class", "criterion"), SKLEARN_TREES)
def test_converted_tree_matches_sklearn(cancer, diabetes, data, tree_class, criterion):
    """Depth, leaves and importances of from_sklearn's tree, and of the same tree recomputed
    from the training samples (refine with no sweep), are scikit-learn's."""
    X, y = _data(data, cancer, diabetes)
    source = tree_class(criterion=criterion, max_depth=5, random_state=0).fit(X, y)
    converted = orvex.from_sklearn(source)
    assert converted.get_depth() == source.get_depth()
    assert converted.get_n_leaves() == source.get_n_leaves()
    np.testing.assert_allclose(converted.feature_importances_, source.feature_importances_)
    from_samples = orvex.refine(source, X, y, n_sweeps=0)
    np.testing.assert_allclose(
        from_samples.feature_importances_, source.feature_importances_, rtol=1e-5, atol=1e-9
    )


def _brute_force_importances(model, X, y, weights, impurity):
    """Every inner node's weighted impurity minus its children's, its samples found by routing
    each sample through predict's leaf and walking the parents up."""
    nodes, root = model.tree_.nodes, model.tree_.root
    parent = {child: node["id"] for node in nodes for child in node["children"]}
    members = {node["id"]: [] for node in nodes}
    for sample, leaf in enumerate(model.apply(X)):
        node = int(leaf)
        while True:
            members[node].append(sample)
            if node == root:
                break
            node = parent[node]
    def weighted(node):
        rows = members[node]
        return impurity(y[rows], weights[rows]) if rows else 0.0
    totals = np.zeros(X.shape[1])
    for node in nodes:
        if node["children"] and members[node["id"]]:
            decrease = weighted(node["id"]) - sum(weighted(c) for c in node["children"])
            totals[node["routing_features"][0]] += decrease
    return totals / totals.sum()


def _gini(labels, weights):
    shares = np.array([weights[labels == k].sum() for k in np.unique(labels)]) / weights.sum()
    return weights.sum() * (1 - (shares**2).sum())


def _absolute_deviation(values, weights):
    return min((weights * np.abs(values - m)).sum() for m in values)


@pytest.mark.parametrize(
    ("data", "model", "impurity"),
    [("cancer", OrvexTreeClassifier(max_depth=3, max_branches=3), _gini),
     ("diabetes", OrvexTreeRegressor(max_depth=2, criterion="absolute_error"),
      _absolute_deviation)],
    ids=["gini", "absolute_error"],
)
def test_refined_importances_match_brute_force(cancer, diabetes, data, model, impurity):
    X, y = _data(data, cancer, diabetes)
    X, y = X[:200], y[:200]
    weights = np.random.default_rng(0).integers(1, 4, len(y)).astype(float)
    model.fit(X, y, sample_weight=weights)
    expected = _brute_force_importances(model, X, np.asarray(y, np.float32)
                                        if data == "diabetes" else y, weights, impurity)
    np.testing.assert_allclose(model.feature_importances_, expected, rtol=1e-6, atol=1e-12)
    assert model.feature_importances_.sum() == pytest.approx(1.0)


@pytest.mark.parametrize("model", [OrvexTreeClassifier(), OrvexTreeRegressor()])
def test_single_leaf_has_zero_importances_and_depth(model):
    X = np.arange(6.0).reshape(-1, 2)
    model.fit(X, [1, 1, 1])
    assert (model.get_depth(), model.get_n_leaves()) == (0, 1)
    np.testing.assert_array_equal(model.feature_importances_, [0.0, 0.0])


@pytest.fixture(scope="module")
def unbalanced(cancer):
    X, y = cancer
    keep = np.r_[np.flatnonzero(y == 0)[:60], np.flatnonzero(y == 1)]
    return X[keep], y[keep]


def test_class_weight_equals_its_sample_weights(unbalanced):
    X, y = unbalanced
    extra = np.random.default_rng(1).integers(1, 3, len(y)).astype(float)
    cases = [("balanced", None), ({0: 3.0, 1: 0.5}, None), ({0: 3.0, 1: 0.5}, extra)]
    for class_weight, sample_weight in cases:
        by_class = OrvexTreeClassifier(max_depth=3, class_weight=class_weight).fit(
            X, y, sample_weight=sample_weight)
        base = np.ones(len(y)) if sample_weight is None else sample_weight
        by_sample = OrvexTreeClassifier(max_depth=3).fit(
            X, y, sample_weight=base * compute_sample_weight(class_weight, y))
        assert by_class.tree_.to_dict() == by_sample.tree_.to_dict()
    unweighted = OrvexTreeClassifier(max_depth=3).fit(X, y)
    assert unweighted.tree_.to_dict() != by_class.tree_.to_dict()


def test_balanced_class_weight_counts_a_weight_as_repeated_samples(unbalanced):
    # Balancing by sample counts would weigh the classes of the weighted fit differently from
    # those of the repeated rows.
    X, y = unbalanced
    times = np.random.default_rng(2).integers(1, 4, len(y))
    times[y == 0] *= 3
    model = OrvexTreeClassifier(max_depth=3, class_weight="balanced")
    weighted = clone(model).fit(X, y, sample_weight=times)
    repeated = clone(model).fit(np.repeat(X, times, axis=0), np.repeat(y, times))
    np.testing.assert_array_equal(weighted.apply(X), repeated.apply(X))
    np.testing.assert_allclose(weighted.predict_proba(X), repeated.predict_proba(X), rtol=1e-5)


def test_class_weight_keyed_by_labels():
    X = np.arange(8.0).reshape(-1, 1)
    y = np.array(["a", "a", "a", "b", "a", "b", "b", "b"])
    model = OrvexTreeClassifier(class_weight={"a": 1.0, "b": 2.0}, n_sweeps=0).fit(X, y)
    class_totals = model.tree_.nodes[model.tree_.root]["class_weights"]
    np.testing.assert_allclose(class_totals, [4.0, 8.0])


@pytest.mark.parametrize("max_leaf_nodes", [2, 3, 5, 8, 13])
def test_best_first_growth_matches_sklearn(cancer, max_leaf_nodes):
    """Binary and leaf-limited, best-first growth splits the nodes scikit-learn splits: the
    same training partition and leaf count."""
    X, y = cancer
    X = X + np.random.default_rng(2).normal(scale=1e-6, size=X.shape)  # no tied splits
    ours = OrvexTreeClassifier(max_branches=2, max_leaf_nodes=max_leaf_nodes, n_sweeps=0,
                               min_routing_gain=0.0).fit(X, y)
    theirs = DecisionTreeClassifier(max_leaf_nodes=max_leaf_nodes, random_state=0).fit(X, y)
    assert ours.get_n_leaves() == theirs.get_n_leaves()
    pairs = set(zip(ours.apply(X).tolist(), theirs.apply(X).tolist()))
    assert len(pairs) == theirs.get_n_leaves()  # leaves correspond one to one


@pytest.mark.parametrize("model_class", [OrvexTreeClassifier, OrvexTreeRegressor])
@pytest.mark.parametrize("max_leaf_nodes", [2, 3, 4, 7, 20])
def test_leaf_limit_holds_after_refinement(cancer, diabetes, model_class, max_leaf_nodes):
    X, y = cancer if model_class is OrvexTreeClassifier else diabetes
    model = model_class(max_branches=4, max_leaf_nodes=max_leaf_nodes, n_sweeps=3).fit(X, y)
    assert 2 <= model.get_n_leaves() <= max_leaf_nodes


def test_large_leaf_limit_grows_the_unlimited_tree(diabetes):
    X, y = diabetes
    settings = dict(max_depth=4, max_branches=3, n_sweeps=0)
    unlimited = OrvexTreeRegressor(**settings).fit(X, y)
    limited = OrvexTreeRegressor(**settings, max_leaf_nodes=10_000).fit(X, y)
    assert limited.get_n_leaves() == unlimited.get_n_leaves()
    np.testing.assert_array_equal(limited.predict(X), unlimited.predict(X))


def test_depth_and_leaves_of_a_multiway_tree(cancer):
    """Against a walk over to_dict's children lists, independent of the estimator's."""
    X, y = cancer
    model = OrvexTreeClassifier(max_depth=3, max_branches=4).fit(X, y)
    nodes = model.tree_.to_dict()["nodes"]
    def walk(node, depth):
        children = nodes[node]["children"]
        if not children:
            return depth, 1
        below = [walk(child, depth + 1) for child in children]
        return max(d for d, _ in below), sum(n for _, n in below)
    assert (model.get_depth(), model.get_n_leaves()) == walk(model.tree_.root, 0)


@pytest.mark.parametrize(
    ("params", "message"),
    [({"max_leaf_nodes": 1}, "max_leaf_nodes"), ({"random_state": "seed"}, "random_state"),
     ({"class_weight": "even"}, "class_weight")],
)
def test_new_parameters_are_validated(params, message):
    with pytest.raises(ValueError, match=message):
        OrvexTreeClassifier(**params).fit([[0.0], [1.0]], [0, 1])


def test_restarts_are_reproducible_and_never_raise_the_penalised_loss(cancer):
    X, y = cancer

    def fit(**params):
        return OrvexTreeClassifier(max_depth=4, **params).fit(X, y)
    single = fit(n_restarts=0)
    assert single.tree_.nodes == fit(n_restarts=0, random_state=7).tree_.nodes
    restarted = fit(n_restarts=4, random_state=3)
    assert restarted.tree_.nodes == fit(n_restarts=4, random_state=3).tree_.nodes
    assert fit().tree_.nodes == fit(random_state=0).tree_.nodes  # None is the seed 0
    inputs = single.refinement_inputs(X, y, None)
    assert (penalised_loss(restarted.tree_, *inputs, 0.0)
            <= penalised_loss(single.tree_, *inputs, 0.0))


def test_new_parameters_survive_pickle_and_json(cancer):
    import pickle
    X, y = cancer
    model = OrvexTreeClassifier(max_leaf_nodes=5, class_weight="balanced", random_state=3)
    model.fit(X, y)
    restored = pickle.loads(pickle.dumps(model))
    assert restored.get_params() == model.get_params()
    np.testing.assert_array_equal(restored.feature_importances_, model.feature_importances_)
    native = orvex.tree_from_json(orvex.tree_to_json(model.tree_))
    assert native.max_leaf_nodes == 5
    assert native.to_dict() == model.tree_.to_dict()


@pytest.mark.parametrize("criterion", CLASSIFICATION_CRITERIA + REGRESSION_CRITERIA)
def test_every_criterion_fits_reports_its_task_and_round_trips_through_json(criterion):
    classification = task_of(criterion) == CLASSIFICATION
    X = np.arange(40, dtype=np.float64).reshape(20, 2)
    y = (X[:, 0] > 17).astype(int) if classification else np.sin(X[:, 0])
    Estimator = OrvexTreeClassifier if classification else OrvexTreeRegressor
    tree = Estimator(criterion=criterion, max_depth=2).fit(X, y).tree_
    assert task_of(tree.criterion) == task_of(criterion)
    assert orvex.tree_from_json(orvex.tree_to_json(tree)).to_dict() == tree.to_dict()
