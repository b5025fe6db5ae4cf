"""Persistence: pickle, deepcopy and joblib round trips of the estimators, the native trees and
the discretizers give the same outputs; strict JSON of a tree round-trips; trees read well in a
repr. The native objects pickle through their own state, so these tests need it."""

import copy
import io
import json
import pickle

import joblib
import numpy as np
import pytest
from sklearn.datasets import load_breast_cancer, load_diabetes

import Discretizers
from orvex import OrvexTreeClassifier, OrvexTreeRegressor, tree_from_json, tree_to_json


def joblib_round_trip(obj):
    buffer = io.BytesIO()
    joblib.dump(obj, buffer)
    buffer.seek(0)
    return joblib.load(buffer)


ROUND_TRIPS = {
    "pickle": lambda obj: pickle.loads(pickle.dumps(obj)),
    "deepcopy": copy.deepcopy,
    "joblib": joblib_round_trip,
}


@pytest.fixture(scope="module")
def cancer():
    X, y = load_breast_cancer(return_X_y=True, as_frame=True)
    X.iloc[::7, 3] = np.nan
    return X, y.map({0: "malignant", 1: "benign"})


@pytest.fixture(scope="module")
def diabetes():
    return load_diabetes(return_X_y=True)


def fitted_models(cancer, diabetes):
    classifier = OrvexTreeClassifier(max_depth=4, max_branches=3).fit(*cancer)
    regressor = OrvexTreeRegressor(max_depth=4).fit(*diabetes)
    return [(classifier, cancer[0]), (regressor, diabetes[0]),
            (classifier.tree_, cancer[0].to_numpy()), (regressor.tree_, diabetes[0])]


def outputs(model, X):
    names = ("predict", "predict_proba", "apply", "export_text")
    return {name: getattr(model, name)(X) if name != "export_text" else model.export_text()
            for name in names if hasattr(model, name)}


def assert_same_outputs(expected, got):
    assert expected.keys() == got.keys()
    for name, value in expected.items():
        np.testing.assert_array_equal(got[name], value)


@pytest.mark.parametrize("round_trip", ROUND_TRIPS.values(), ids=ROUND_TRIPS.keys())
def test_models_round_trip(round_trip, cancer, diabetes):
    for model, X in fitted_models(cancer, diabetes):
        loaded = round_trip(model)
        assert loaded is not model
        assert_same_outputs(outputs(model, X), outputs(loaded, X))


def trained_discretizers():
    rng = np.random.default_rng(0)
    numeric = rng.normal(size=(200, 1))
    numeric[::9] = np.nan
    labels = (numeric[:, 0] > 0.3).astype(np.uint64)
    indicators = np.eye(4)[rng.integers(0, 4, size=200)]
    targets = indicators @ [1.0, -2.0, 0.5, 3.0] + rng.normal(scale=0.1, size=200)
    cases = [
        (Discretizers.UnivariateClassificationDiscretizer(), numeric, labels, (2,)),
        (Discretizers.UnivariateRegressionDiscretizer(), numeric, labels + rng.normal(scale=0.1, size=200), ()),
        (Discretizers.CategoricalClassificationDiscretizer(), indicators,
         indicators.argmax(1).astype(np.uint64) % 2, (2,)),
        (Discretizers.CategoricalRegressionDiscretizer(), indicators, targets, ()),
    ]
    for discretizer, X, y, extra in cases:
        discretizer.Train(X, np.arange(X.shape[1]), y, *extra)
        yield discretizer, X


@pytest.mark.parametrize("round_trip", ROUND_TRIPS.values(), ids=ROUND_TRIPS.keys())
def test_discretizers_round_trip(round_trip):
    for discretizer, X in trained_discretizers():
        loaded = round_trip(discretizer)
        np.testing.assert_array_equal(loaded.transform(X), discretizer.transform(X))
        assert loaded.getLeafNodeWeights() == discretizer.getLeafNodeWeights()


def test_strict_json_round_trip(cancer, diabetes):
    for model, X in fitted_models(cancer, diabetes)[2:]:
        text = tree_to_json(model)
        json.loads(text, parse_constant=lambda name: pytest.fail(f"{name} in strict JSON"))
        loaded = tree_from_json(text)
        assert type(loaded) is type(model)
        np.testing.assert_array_equal(loaded.predict(X), model.predict(X))


def test_native_tree_repr_is_readable(cancer):
    tree = OrvexTreeClassifier(max_depth=2).fit(*cancer).tree_
    text = repr(tree)
    assert "ClassificationOrvexTree" in text and "object at 0x" not in text
