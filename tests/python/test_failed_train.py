"""A Train that raises changes nothing: every output of a discretizer, trained or not, equals its
value before the call. A Train on samples with no finite value returns and leaves the
discretizer untrained, as a new one would be, instead of keeping an earlier training's cuts."""

import numpy as np
import pytest

import Discretizers as D

X = np.array([[0, 13], [1, 12], [2, 11], [3, 10], [4, 15], [5, 14]], np.float32)
INDICATORS = np.array([[1, 0], [1, 0], [0, 1], [0, 1], [0, 1], [1, 0]], np.float32)
LABELS = np.array([0, 0, 0, 1, 1, 1], np.uint64)
TARGETS = LABELS.astype(np.float32) * 2.5
PROBE = np.array([[0.5, 12.5], [4.5, 10.0], [np.nan, np.nan], [1.0, 0.0]], np.float32)
NO_WEIGHT = np.zeros(6, np.float32)

# (class, criterion, features X, a Train that succeeds, on feature 0, and one that fails, on
# feature 1 so that a half-made result would show in transform, with the start of its message)
CLASSIFICATION = [
    (D.UnivariateClassificationDiscretizer, "gini", X),
    (D.UnivariateClassificationDiscretizer, "entropy", X),
    (D.CategoricalClassificationDiscretizer, "gini", INDICATORS),
]
REGRESSION = [
    (D.UnivariateRegressionDiscretizer, "squared_error", X),
    (D.UnivariateRegressionDiscretizer, "absolute_error", X),
    (D.CategoricalRegressionDiscretizer, "squared_error", INDICATORS),
]


def good_train(d, features, regression):
    if regression:
        d.Train(features, np.array([0]), TARGETS)
    else:
        d.Train(features, np.array([0]), LABELS, 2)


FAILURES = {
    "label_not_below_numClasses": (
        False, lambda d, f: d.Train(f, np.array([1]), LABELS + 1, 2), "label 2 of sample 3"),
    "feature_out_of_range": (
        False, lambda d, f: d.Train(f, np.array([7]), LABELS, 2), "feature"),
    "zero_total_weight": (
        True, lambda d, f: d.Train(f, np.array([1]), TARGETS, sample_weight=NO_WEIGHT),
        "Not possible to have a partition of weight 0"),
    "feature_out_of_range_regression": (
        True, lambda d, f: d.Train(f, np.array([7]), TARGETS), "feature"),
}

CASES = [
    (cls, criterion, features, failure)
    for failure, (regression, _, _) in FAILURES.items()
    for cls, criterion, features in (REGRESSION if regression else CLASSIFICATION)
    # A leaf of weight 0 has no mean; the other regression criteria give it a value.
    if failure != "zero_total_weight" or cls is D.UnivariateRegressionDiscretizer and
    criterion == "squared_error"
]


def outputs(d):
    """Every output, or the error it raises."""
    def read(call):
        try:
            value = call()
        except Exception as error:
            return f"{type(error).__name__}: {error}"
        if isinstance(value, list) and value and isinstance(value[0], np.ndarray):
            return [v.tolist() for v in value]
        return np.asarray(value).tolist()

    return {
        "numLeaves": d.numLeaves,
        "transform": read(lambda: d.transform(PROBE)),
        "bin_predictions": read(d.getBinPredictions),
        "weights": read(d.getLeafNodeWeights),
        "samples": read(d.getInSampleDiscretizations),
    }


@pytest.mark.parametrize("trained", [True, False], ids=["trained", "new"])
@pytest.mark.parametrize(
    "cls, criterion, features, failure", CASES,
    ids=[f"{c.__name__}-{crit}-{f}" for c, crit, _, f in CASES],
)
def test_a_failed_train_leaves_every_output_as_it_was(cls, criterion, features, failure, trained):
    regression, fail, message = FAILURES[failure]
    d = cls(criterion)
    if trained:
        good_train(d, features, regression)
    before = outputs(d)
    with pytest.raises(ValueError if "feature" in failure or "label" in failure else RuntimeError,
                       match=message):
        fail(d, features)
    assert outputs(d) == before


@pytest.mark.parametrize(
    "cls, criterion, features",
    [c for c in CLASSIFICATION + REGRESSION if c[0].__name__.startswith("Univariate")],
)
def test_a_train_without_finite_values_leaves_the_discretizer_untrained(cls, criterion, features):
    regression = cls in (D.UnivariateRegressionDiscretizer,)
    no_finite = features.copy()
    no_finite[:, 1] = [np.nan, np.inf, -np.inf, np.nan, np.nan, np.nan]
    retrained, new = cls(criterion), cls(criterion)
    good_train(retrained, features, regression)
    for d in (retrained, new):
        if regression:
            d.Train(no_finite, np.array([1]), TARGETS)
        else:
            d.Train(no_finite, np.array([1]), LABELS, 2)
    assert outputs(retrained) == outputs(new)
    assert outputs(new)["transform"].startswith("RuntimeError: Cannot use discretizer outputs")
    assert new.numLeaves == 0
