"""Train and transform on a wide X read only the features they name: every output equals the one
of the same call on just those columns, the stored feature indices stay X's, and an index beyond
X fails as it always did."""

import numpy as np
import pytest

import Discretizers

N_FEATURES = 7
# Wide features named in an order that is not ascending, and the same columns as a narrow X.
CATEGORICAL_FEATURES = [5, 1, 4]
CLASSES = {
    "univariate classification": (Discretizers.UnivariateClassificationDiscretizer, [4], True),
    "univariate regression": (Discretizers.UnivariateRegressionDiscretizer, [4], False),
    "categorical classification": (
        Discretizers.CategoricalClassificationDiscretizer, CATEGORICAL_FEATURES, True),
    "categorical regression": (
        Discretizers.CategoricalRegressionDiscretizer, CATEGORICAL_FEATURES, False),
}


def wide_data(categorical, n=90, seed=3):
    rng = np.random.default_rng(seed)
    X = (rng.random((n, N_FEATURES)) < 0.3) if categorical else rng.normal(size=(n, N_FEATURES))
    X = X.astype(np.float64)
    if not categorical:
        X[::11, 4] = np.nan
        X[5, 4] = np.inf
    labels = rng.integers(0, 3, n).astype(np.uint64)
    targets = rng.normal(size=n) * 10
    return X, labels, targets


def train(cls, X, features, classification, labels, targets, **kwargs):
    d = cls()
    features = np.asarray(features, dtype=np.uint64)
    if classification:
        d.Train(X, features, labels, 3, **kwargs)
    else:
        d.Train(X, features, targets, **kwargs)
    return d


def in_x_numbering(state, columns):
    """A state trained on X[:, columns] with its feature indices written as X's."""
    state = dict(state)
    if "featureIndex" in state:
        state["featureIndex"] = columns[state["featureIndex"]]
    else:
        state["featureIndices"] = [columns[f] for f in state["featureIndices"]]
        state["chain"] = [
            node if node["isLeaf"] else {**node, "splitFeature": columns[node["splitFeature"]]}
            for node in state["chain"]]
    return state


LAYOUTS = {
    "C float64": lambda X: X,
    "Fortran float32": lambda X: np.asfortranarray(X, dtype=np.float32),
    "strided view": lambda X: np.repeat(X, 2, axis=0)[::2],
}


@pytest.mark.parametrize("layout", LAYOUTS)
@pytest.mark.parametrize("name", CLASSES)
def test_a_wide_x_gives_the_outputs_of_only_the_columns_read(name, layout):
    cls, features, classification = CLASSES[name]
    X, labels, targets = wide_data(categorical=name.startswith("categorical"))
    # The narrow X keeps the columns in X's order, so both calls see the features alike.
    columns = sorted(set(features))
    narrow_features = [columns.index(f) for f in features]
    wide = LAYOUTS[layout](X)
    narrow = LAYOUTS[layout](np.ascontiguousarray(X[:, columns]))

    d_wide = train(cls, wide, features, classification, labels, targets, maxLeafNodes=4)
    d_narrow = train(cls, narrow, narrow_features, classification, labels, targets,
                     maxLeafNodes=4)

    assert d_wide.to_dict() == in_x_numbering(d_narrow.to_dict(), columns)
    np.testing.assert_array_equal(d_wide.transform(wide), d_narrow.transform(narrow))
    restored = cls.from_dict(d_wide.to_dict())
    np.testing.assert_array_equal(restored.transform(wide), d_wide.transform(wide))


def test_a_univariate_discretizer_reads_only_the_first_feature_named():
    X, labels, _ = wide_data(categorical=False)
    cls = Discretizers.UnivariateClassificationDiscretizer
    first_only = train(cls, X, [4], True, labels, None)
    with_more = train(cls, X, [4, 0, 6, 2], True, labels, None)
    assert with_more.to_dict() == first_only.to_dict()


@pytest.mark.parametrize(
    "name, features, bad_labels, error, message",
    [
        ("univariate classification", [N_FEATURES], False, ValueError,
         r"features\(0\) must be < X\.n_rows"),
        # The feature is checked before the labels.
        ("univariate classification", [N_FEATURES + 3], True, ValueError,
         r"features\(0\) must be < X\.n_rows"),
        ("univariate regression", [2**64 - 1], False, ValueError,
         r"features\(0\) must be < X\.n_rows"),
        ("categorical classification", [1, N_FEATURES], False, ValueError,
         "feature index out of range for X"),
        # The labels are checked before the features.
        ("categorical classification", [1, N_FEATURES], True, ValueError,
         "is not below numClasses"),
        ("categorical regression", [2**64 - 1, 0], False, ValueError,
         "feature index out of range for X"),
    ],
)
def test_a_feature_beyond_x_fails_where_it_always_did(name, features, bad_labels, error,
                                                      message):
    cls, _, classification = CLASSES[name]
    X, labels, targets = wide_data(categorical=name.startswith("categorical"))
    if bad_labels:
        labels = labels + 5
    with pytest.raises(error, match=message):
        train(cls, X, features, classification, labels, targets)


@pytest.mark.parametrize(
    "name, error, message",
    [
        ("univariate classification", ValueError, r"Trained feature must be an index < X\.n_rows"),
        ("univariate regression", ValueError, r"Trained feature must be an index < X\.n_rows"),
        ("categorical classification", IndexError, "index out of bounds"),
        ("categorical regression", IndexError, "index out of bounds"),
    ],
)
def test_transform_of_an_x_without_the_trained_features_fails_and_keeps_the_discretizer(
        name, error, message):
    cls, features, classification = CLASSES[name]
    X, labels, targets = wide_data(categorical=name.startswith("categorical"))
    d = train(cls, X, features, classification, labels, targets)
    before = d.to_dict()
    with pytest.raises(error, match=message):
        d.transform(X[:, :4])
    assert d.to_dict() == before
    np.testing.assert_array_equal(d.transform(X), cls.from_dict(before).transform(X))
