"""Persistence of the estimators: pickle, deepcopy and joblib round trips give the same outputs
(the native tree inside pickles through its own state), and strict JSON of a tree round-trips."""

import json

import numpy as np
import pytest
from sklearn.datasets import load_breast_cancer, load_diabetes

from orvex import OrvexTreeClassifier, OrvexTreeRegressor, tree_from_json, tree_to_json
from test_persistence import TRANSPORTS


# The estimators travel the ways their native trees do, except the trees' own from_dict.
ROUND_TRIPS = {name: TRANSPORTS[name] for name in ("pickle", "deepcopy", "joblib")}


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
    return [(classifier, cancer[0]), (regressor, diabetes[0])]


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


def test_strict_json_round_trip(cancer, diabetes):
    for model, X in fitted_models(cancer, diabetes):
        text = tree_to_json(model.tree_)
        json.loads(text, parse_constant=lambda name: pytest.fail(f"{name} in strict JSON"))
        loaded = tree_from_json(text)
        assert type(loaded) is type(model.tree_)
        np.testing.assert_array_equal(loaded.predict(X), model.tree_.predict(X))


@pytest.mark.parametrize("text, message", [
    ("[]", "expected a JSON object \\(got list\\)"),
    ("{}", "the tree has no 'criterion' entry"),
    ('{"criterion": "gini"}', "state has no 'format_version'"),
    ('{"criterion": ["gini"]}', "'criterion' is \\['gini'\\], not one of 'gini', 'entropy'"),
    ('{"criterion": "log"}', "'criterion' is 'log', not one of"),
    ('{"criterion": "gini", "nodes": [{"$float": "1.5"}]}',
     '\\{"\\$float": "1.5"\\} is not a tagged non-finite float'),
    ("[" * 100_000 + "]" * 100_000, "the JSON nests deeper than any tree's"),
    ("{nope", "Expecting property name"),
])
def test_malformed_tree_json_is_refused_naming_the_entry(text, message):
    with pytest.raises(ValueError, match=message):
        tree_from_json(text)
