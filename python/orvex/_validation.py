"""Parameter and sample-weight checks of the estimators, in scikit-learn's words, on its public
API alone: scikit-learn's own checks are private and may change in any release.

A parameter's constraints are a list of which one must hold: an `Interval`, `StrOptions`,
`HasMethods`, a type, None, or one of the names "boolean", "random_state" and "array-like";
the string "no_validation" instead of a list leaves the parameter unchecked."""

from __future__ import annotations

import math
from abc import ABC, abstractmethod
from collections.abc import Iterable, Mapping
from numbers import Integral, Number, Real
from typing import Any, cast

import numpy as np
from numpy.typing import ArrayLike, DTypeLike, NDArray
from sklearn.base import BaseEstimator
from sklearn.utils import check_array

from orvex._docstrings import fill_doc


class InvalidParameterError(ValueError, TypeError):
    """A parameter outside its constraints; a ValueError and a TypeError, as in scikit-learn,
    so that callers catching either see it."""


_RAISES_INVALID = """
Raises
------
InvalidParameterError
    For the first parameter that satisfies none of its constraints.
"""
"""What the parameter checks raise, and for which parameter."""


class RealNotInt(Real):
    """A real number that is not an integer, for an interval of fractions only."""


RealNotInt.register(float)
RealNotInt.register(np.floating)

_SEEDS = 2**32  # numpy's seeds are 32-bit


class Constraint(ABC):
    """A set of values a parameter may take; its str describes them in scikit-learn's words."""

    @abstractmethod
    def is_satisfied_by(self, value: Any) -> bool:
        """Whether `value` belongs to the set.

        Parameters
        ----------
        value : object
            The value to check.

        Returns
        -------
        bool
            True when the parameter may take it.
        """


class Interval(Constraint):
    """Numbers of `kind` (Integral, Real or RealNotInt) between `left` and `right` (None for
    no bound), closed on the sides that `closed` names ("left", "right", "both", "neither").

    Parameters
    ----------
    kind : type
        Integral, Real or RealNotInt.
    left, right : float or None
        The bounds; None for none.
    closed : {"left", "right", "both", "neither"}
        The bounds that belong to the interval.

    Examples
    --------
    >>> from numbers import Integral
    >>> from orvex._validation import Interval
    >>> leaves = Interval(Integral, 2, None, closed="left")
    >>> leaves.is_satisfied_by(2), leaves.is_satisfied_by(1), str(leaves)
    (True, False, 'an int in the range [2, inf)')
    """

    def __init__(self, kind: type, left: float | None, right: float | None, *,
                 closed: str) -> None:
        self.kind = kind
        self.left = left
        self.right = right
        self.closed = closed

    def is_satisfied_by(self, value: Any) -> bool:
        if isinstance(value, bool | np.bool_) or not isinstance(value, self.kind):
            return False
        # Compared as it is: a float would round a count near 2**64 onto the bound.
        number = cast(float, value)
        if math.isnan(number):
            return False
        above = self.left is None or (
            number >= self.left if self.closed in ("left", "both") else number > self.left)
        below = self.right is None or (
            number <= self.right if self.closed in ("right", "both") else number < self.right)
        return bool(above and below)

    def __str__(self) -> str:
        integral = self.kind is Integral
        opening = "[" if self.closed in ("left", "both") else "("
        ending = "]" if self.closed in ("right", "both") else ")"
        left = "-inf" if self.left is None else self.left if integral else float(self.left)
        right = "inf" if self.right is None else self.right if integral else float(self.right)
        kind = "an int" if integral else "a float"
        return f"{kind} in the range {opening}{left}, {right}{ending}"


class StrOptions(Constraint):
    """One of the strings `options`.

    Parameters
    ----------
    options : set of str
        The strings admitted.

    Examples
    --------
    >>> from orvex._validation import StrOptions
    >>> search = StrOptions({"exact", "greedy"})
    >>> search.is_satisfied_by("exact"), str(search)
    (True, "a str among {'exact', 'greedy'}")
    """

    def __init__(self, options: Iterable[str]) -> None:
        self.options = set(options)

    def is_satisfied_by(self, value: Any) -> bool:
        return isinstance(value, str) and value in self.options

    def __str__(self) -> str:
        return "a str among {" + ", ".join(map(repr, sorted(self.options))) + "}"


class HasMethods(Constraint):
    """An object with all the methods `methods`.

    Parameters
    ----------
    methods : list of str
        The names of the methods it must have.

    Examples
    --------
    >>> from orvex._validation import HasMethods
    >>> HasMethods(["fit"]).is_satisfied_by("logistic")
    False
    """

    def __init__(self, methods: Iterable[str]) -> None:
        self.methods = list(methods)

    def is_satisfied_by(self, value: Any) -> bool:
        return all(callable(getattr(value, name, None)) for name in self.methods)

    def __str__(self) -> str:
        return "an object implementing " + " and ".join(map(repr, self.methods))


def _satisfies(constraint: Any, value: Any) -> bool:
    if constraint is None:
        return value is None
    if constraint == "boolean":
        return isinstance(value, bool | np.bool_)
    if constraint == "random_state":
        return value is None or isinstance(value, np.random.RandomState) or (
            Interval(Integral, 0, _SEEDS - 1, closed="both").is_satisfied_by(value))
    if constraint == "array-like":
        return not np.isscalar(value) and (
            hasattr(value, "__len__") or hasattr(value, "shape") or hasattr(value, "__array__"))
    if isinstance(constraint, type):
        return isinstance(value, constraint)
    return bool(constraint.is_satisfied_by(value))


def _described(constraint: Any) -> str:
    if constraint is None:
        return "None"
    if constraint == "boolean":
        return "an instance of 'bool' or an instance of 'numpy.bool'"
    if constraint == "random_state":
        return (f"an int in the range [0, {_SEEDS - 1}], "
                f"{_described(np.random.RandomState)} or None")
    if constraint == "array-like":
        return "an array-like"
    if isinstance(constraint, type):
        module = "" if constraint.__module__ == "builtins" else f"{constraint.__module__}."
        return f"an instance of {module + constraint.__qualname__!r}"
    return str(constraint)


@fill_doc(raises=_RAISES_INVALID)
def validate_parameter_constraints(
    constraints: Mapping[str, Any], params: Mapping[str, Any], caller_name: str
) -> None:
    """Checks each of `params` that `constraints` names against its constraints.

    Parameters
    ----------
    constraints : dict
        Each parameter's list of constraints, or "no_validation".
    params : dict
        The parameters by name; those without constraints are not checked.
    caller_name : str
        The estimator or function the message names.

    {raises}

    Examples
    --------
    >>> from orvex._validation import StrOptions, validate_parameter_constraints
    >>> try:
    ...     validate_parameter_constraints({"output": [StrOptions({"woe"})]}, {"output": "iv"},
    ...                                    "bin")
    ... except ValueError as error:
    ...     print(error)
    The 'output' parameter of bin must be a str among {'woe'}. Got 'iv' instead.
    """
    for name, value in params.items():
        allowed = constraints.get(name, "no_validation")
        if allowed == "no_validation" or any(_satisfies(c, value) for c in allowed):
            continue
        described = [_described(c) for c in allowed]
        expected = (described[0] if len(described) == 1
                    else f"{', '.join(described[:-1])} or {described[-1]}")
        raise InvalidParameterError(
            f"The {name!r} parameter of {caller_name} must be {expected}. Got {value!r} instead.")


@fill_doc(raises=_RAISES_INVALID)
def validate_params(estimator: BaseEstimator) -> None:
    """Checks the estimator's parameters against its class's `_parameter_constraints`.

    Parameters
    ----------
    estimator : BaseEstimator
        An estimator whose class declares `_parameter_constraints`.

    {raises}

    Examples
    --------
    >>> from orvex import OrvexTreeClassifier
    >>> from orvex._validation import validate_params
    >>> try:
    ...     validate_params(OrvexTreeClassifier(max_depth=0))
    ... except ValueError as error:
    ...     print(error)  # doctest: +NORMALIZE_WHITESPACE
    The 'max_depth' parameter of OrvexTreeClassifier must be an int in the range
    [1, 18446744073709551615] or None. Got 0 instead.
    """
    validate_parameter_constraints(estimator._parameter_constraints,
                                   estimator.get_params(deep=False), type(estimator).__name__)


def check_sample_weight(
    sample_weight: ArrayLike | float | None,
    X: NDArray[Any],
    *,
    dtype: DTypeLike | None = None,
    ensure_non_negative: bool = False,
) -> NDArray[Any]:
    """One finite weight per row of X, not all zero: None is every weight 1, a number every
    weight that number.

    Parameters
    ----------
    sample_weight : array-like of shape (n_samples,), float or None
        The weights.
    X : ndarray of shape (n_samples, n_features)
        The samples they weigh.
    dtype : dtype or None, default None
        Of the result; None keeps an array's float32 or float64 and makes other arrays float64,
        as scikit-learn does.
    ensure_non_negative : bool, default False
        Refuse negative weights.

    Returns
    -------
    ndarray of shape (n_samples,)
        The weights.

    Examples
    --------
    >>> import numpy as np
    >>> from orvex._validation import check_sample_weight
    >>> check_sample_weight(None, np.zeros((3, 1)))
    array([1., 1., 1.])
    >>> check_sample_weight([1, 2], np.zeros((3, 1)))
    Traceback (most recent call last):
    ...
    ValueError: sample_weight.shape == (2,), expected (3,)!
    """
    n_samples = X.shape[0]
    if dtype is not None and dtype not in (np.float32, np.float64):
        dtype = np.float64
    if sample_weight is None:
        return np.ones(n_samples, dtype=dtype)
    if isinstance(sample_weight, Number):
        weights = np.full(n_samples, sample_weight, dtype=dtype)
    else:
        weights = check_array(sample_weight, ensure_2d=False, order="C",
                              dtype=[np.float64, np.float32] if dtype is None else dtype,
                              input_name="sample_weight")
        if weights.ndim != 1:
            raise ValueError(f"Sample weights must be 1D array or scalar, got {weights.ndim}D "
                             "array. Expected either a scalar value or a 1D array of length "
                             f"{n_samples}.")
        if weights.shape != (n_samples,):
            raise ValueError(f"sample_weight.shape == {weights.shape}, expected {(n_samples,)}!")
    if ensure_non_negative and np.any(weights < 0):
        raise ValueError("Negative values in data passed to `sample_weight`.")
    if not np.any(weights):
        raise ValueError("Sample weights must contain at least one non-zero number.")
    return weights


def check_feature_names_in(
    estimator: BaseEstimator, input_features: ArrayLike | None
) -> NDArray[np.object_]:
    """The input feature names of a fitted transformer's `get_feature_names_out`: those given,
    checked against what fit saw, or fit's, or x0, x1, ... where X had none.

    Parameters
    ----------
    estimator : BaseEstimator
        A fitted estimator with `n_features_in_`.
    input_features : array-like of str or None
        The names a caller passes; None takes fit's.

    Returns
    -------
    ndarray of object
        The names.

    Examples
    --------
    >>> import numpy as np
    >>> from orvex.binning import SupervisedBinner
    >>> from orvex._validation import check_feature_names_in
    >>> binner = SupervisedBinner().fit(np.arange(20.0).reshape(10, 2), [0, 1] * 5)
    >>> check_feature_names_in(binner, None)
    array(['x0', 'x1'], dtype=object)
    """
    fitted_names = getattr(estimator, "feature_names_in_", None)
    n_features = getattr(estimator, "n_features_in_", None)
    if input_features is not None:
        names = np.asarray(input_features, dtype=object)
        if fitted_names is not None and not np.array_equal(fitted_names, names):
            raise ValueError("input_features is not equal to feature_names_in_")
        if n_features is not None and len(names) != n_features:
            raise ValueError("input_features should have length equal to number of features "
                             f"({n_features}), got {len(names)}")
        return names
    if fitted_names is not None:
        return np.asarray(fitted_names, dtype=object)
    if n_features is None:
        raise ValueError("Unable to generate feature names without n_features_in_")
    return np.asarray([f"x{i}" for i in range(n_features)], dtype=object)
