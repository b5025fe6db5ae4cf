"""The parameter and sample-weight checks: which values each constraint admits at its bounds,
and the messages, in scikit-learn's words."""

import re
from numbers import Integral, Real

import numpy as np
import pytest
from sklearn.linear_model import LogisticRegression

from orvex._validation import (
    HasMethods,
    InvalidParameterError,
    Interval,
    RealNotInt,
    StrOptions,
    check_sample_weight,
    validate_parameter_constraints,
)


def check(constraints, value):
    validate_parameter_constraints({"p": constraints}, {"p": value}, "caller")


@pytest.mark.parametrize("constraint, admitted, refused", [
    (Interval(Integral, 1, 5, closed="both"), [1, 5, np.int64(3)], [0, 6, 2.0, True, "2", None]),
    (Interval(Integral, 1, 5, closed="neither"), [2, 4], [1, 5]),
    (Interval(Real, 0, None, closed="left"), [0, 0.0, np.float32(2.5), np.inf],
     [-1e-300, np.nan, -np.inf, np.False_]),
    (Interval(RealNotInt, 0, 1, closed="neither"), [0.5, np.float32(0.25)], [0.0, 1.0, 1, np.nan]),
    (Interval(RealNotInt, 0, 1, closed="right"), [1.0], [0.0, 1]),
    (StrOptions({"woe", "index"}), ["woe"], ["WOE", None, 1]),
    (HasMethods(["fit", "predict"]), [LogisticRegression()], [object(), "fit"]),
    ("boolean", [True, np.True_], [1, 0.0, None]),
    ("random_state", [None, 0, 2**32 - 1, np.random.RandomState(0)],
     [-1, 2**32, 1.5, np.random.default_rng(0)]),
    ("array-like", [[1], (1,), np.zeros(2)], ["age", 1, None]),
    (dict, [{}], [[], None]),
    (None, [None], [0, "None"]),
])
def test_constraints_admit_their_values_only(constraint, admitted, refused):
    for value in admitted:
        check([constraint], value)
    for value in refused:
        with pytest.raises(InvalidParameterError):
            check([constraint], value)


@pytest.mark.parametrize("constraints, value, expected", [
    ([Interval(Integral, 1, 2**64 - 1, closed="both"), None], 0,
     "an int in the range [1, 18446744073709551615] or None. Got 0"),
    ([Interval(Integral, 1, None, closed="left"), Interval(RealNotInt, 0, 1, closed="neither")],
     1.0, "an int in the range [1, inf) or a float in the range (0.0, 1.0). Got 1.0"),
    ([Interval(Integral, None, -1, closed="right"), Interval(Integral, 1, None, closed="left"),
      None], 0, "an int in the range (-inf, -1], an int in the range [1, inf) or None. Got 0"),
    ([StrOptions({"woe", "index", "mean"})], "iv",
     "a str among {'index', 'mean', 'woe'}. Got 'iv'"),
    ([HasMethods(["fit"]), None], "logistic",
     "an object implementing 'fit' or None. Got 'logistic'"),
    (["boolean"], 1, "an instance of 'bool' or an instance of 'numpy.bool'. Got 1"),
    (["random_state"], -1, "an int in the range [0, 4294967295], an instance of "
                           "'numpy.random.mtrand.RandomState' or None. Got -1"),
    ([list, tuple, dict, None], "x", "an instance of 'list', an instance of 'tuple', an instance "
                                     "of 'dict' or None. Got 'x'"),
])
def test_messages_name_the_parameter_caller_and_every_constraint(constraints, value, expected):
    message = f"The 'p' parameter of caller must be {expected} instead."
    with pytest.raises(InvalidParameterError, match=f"^{re.escape(message)}$") as raised:
        check(constraints, value)
    assert isinstance(raised.value, ValueError) and isinstance(raised.value, TypeError)


def test_unconstrained_parameters_are_not_checked():
    validate_parameter_constraints({"event": "no_validation"}, {"event": object(), "other": -1},
                                   "caller")


X3 = np.zeros((3, 1), dtype=np.float32)


@pytest.mark.parametrize("weights, options, expected", [
    (None, {}, np.ones(3)),
    (2.5, {}, np.full(3, 2.5)),
    ([1, 2, 3], {}, np.array([1.0, 2.0, 3.0])),
    (np.array([1, 2, 3], dtype=np.float32), {}, np.array([1, 2, 3], dtype=np.float32)),
    ([1, 2, 3], {"dtype": np.float32}, np.array([1, 2, 3], dtype=np.float32)),
    ([-1, 1, 1], {}, np.array([-1.0, 1.0, 1.0])),
])
def test_sample_weights_as_arrays(weights, options, expected):
    result = check_sample_weight(weights, X3, **options)
    assert result.dtype == expected.dtype
    np.testing.assert_array_equal(result, expected)


@pytest.mark.parametrize("weights, message", [
    ([1, 2], r"sample_weight.shape == (2,), expected (3,)!"),
    ([[1, 2, 3]], "Sample weights must be 1D array or scalar, got 2D array. Expected either a "
                  "scalar value or a 1D array of length 3."),
    ([-1, 1, 1], "Negative values in data passed to `sample_weight`."),
    ([np.nan, 1, 1], "Input sample_weight contains NaN."),
    ([0, 0, 0], "Sample weights must contain at least one non-zero number."),
])
def test_bad_sample_weights_are_refused(weights, message):
    with pytest.raises(ValueError, match=re.escape(message)):
        check_sample_weight(weights, X3, ensure_non_negative=True)
