"""The target a binner is fitted to: its kind, its classes and the form the native trainers read."""

import warnings
from dataclasses import dataclass

import numpy as np
from sklearn.utils.multiclass import type_of_target

CLASSIFICATION_KINDS = ("binary", "multiclass")
_LARGEST_SQUARABLE = float(np.sqrt(np.finfo(np.float64).max))


@dataclass(frozen=True)
class Target:
    """A validated 1-D target.

    ``kind`` is scikit-learn's ``type_of_target``: ``"binary"``, ``"multiclass"`` or
    ``"continuous"``. Class targets keep their labels in ``classes`` and the class code of every
    sample in ``codes``: a multiclass target's labels sorted, a binary target's non-event first
    and event second; a continuous target keeps its values in ``values`` and the
    standardized values the native trainers read in ``native_values``.
    """

    kind: str
    classes: np.ndarray | None
    codes: np.ndarray | None
    values: np.ndarray | None
    native_values: np.ndarray | None = None

    @property
    def is_classification(self) -> bool:
        return self.kind in CLASSIFICATION_KINDS

    @property
    def n_classes(self) -> int:
        """The class count the native trainers get: at least 2, so a one-class target trains."""
        assert self.classes is not None
        return max(2, len(self.classes))


class EventLabelWarning(UserWarning):
    """Warn that a binary target of text labels was fitted without naming its event.

    Examples
    --------
    >>> import warnings
    >>> import numpy as np
    >>> from orvex.binning import EventLabelWarning, SupervisedBinner
    >>> with warnings.catch_warnings(record=True) as caught:
    ...     warnings.simplefilter("always")
    ...     _ = SupervisedBinner().fit(np.arange(20.0).reshape(-1, 1), ["bad", "good"] * 10)
    >>> [w.category for w in caught] == [EventLabelWarning]
    True
    """


def read_target(y: np.ndarray, sample_weight: np.ndarray, event: object = None) -> Target:
    """Classification or regression, as ``type_of_target`` says; other kinds raise ValueError.

    ``event`` names the event label of a binary target; None takes the larger label (1 beside
    0, True beside False), and warns when the labels are text, whose order says nothing.
    """
    # type_of_target looks for whole numbers through a cast to int64, which warns for values
    # beyond its range; those are not class labels, and it reads them as continuous.
    with np.errstate(invalid="ignore"):
        kind = type_of_target(y, input_name="y", raise_unknown=True)
    if event is not None and kind != "binary":
        raise ValueError(f"event={event!r} needs a binary target; got a {kind} one")
    if kind == "binary":
        return _binary_target(np.asarray(y), event)
    if kind == "multiclass":
        classes, codes = np.unique(y, return_inverse=True)
        return Target(kind, classes, codes.astype(np.uint64), None)
    if kind == "continuous":
        values = np.asarray(y, dtype=np.float64)
        _check_squares(values)
        return Target(kind, None, None, values, standardized(values, sample_weight))
    raise ValueError(
        f"SupervisedBinner needs a binary, multiclass or continuous 1-D target; got {kind!r}"
    )


def _binary_target(y: np.ndarray, event: object) -> Target:
    """Code 1 for the event, 0 for the other label. Without a named event a lone label 1 (or
    True) is all events, as 1 is the event beside 0; any other lone label is all non-events."""
    classes = np.unique(y)
    if event is None:
        event = _default_event(classes)
    elif len(classes) == 2 and event not in classes.tolist():
        raise ValueError(f"event={event!r} is not a label of y, whose labels are "
                         f"{classes.tolist()}")
    is_event = np.asarray(y == event, dtype=bool)
    ordered = [label for label in classes.tolist() if label != event]
    ordered += [label for label in classes.tolist() if label == event]
    return Target("binary", np.asarray(ordered, dtype=classes.dtype), is_event.astype(np.uint64),
                  None)


def _default_event(classes: np.ndarray) -> object:
    if len(classes) == 1:
        return classes[0] if classes[0] == 1 else None
    labels = classes.tolist()
    if any(isinstance(label, (str, bytes)) for label in labels):
        warnings.warn(
            f"y has the labels {labels} and no event was named; {labels[-1]!r}, the larger, "
            "is taken as the event: pass event= to choose it", EventLabelWarning, stacklevel=5)
    return classes[-1]


def _check_squares(values: np.ndarray) -> None:
    """The bins' standard deviations sum the squares of the target in float64."""
    largest = np.abs(values).max()
    if largest > _LARGEST_SQUARABLE:
        raise ValueError(
            f"y holds values up to {largest:.6g}, whose squares float64 cannot hold; divide "
            "the target by a power of ten"
        )


def standardized(values: np.ndarray, sample_weight: np.ndarray) -> np.ndarray:
    """The target in float32 with weighted mean 0 and standard deviation 1.

    The native impurity of a regression target is in the target's squared units, while the gain
    test (``min_gain``) and the purity test are absolute: unscaled, a target in small units would
    read as pure and one beyond float32 would overflow. Standardized, the bins do not depend on
    the target's unit or offset, and ``min_gain`` is a share of the target's variance.
    """
    low, high = values.min(), values.max()
    half_range = high / 2 - low / 2
    if half_range == 0:
        return np.zeros(len(values), dtype=np.float32)
    # Every value lies within half the range of the midrange, so neither step overflows.
    scaled = (values - (low / 2 + high / 2)) / half_range
    largest_weight = sample_weight.max()
    weight = sample_weight / largest_weight if largest_weight > 0 else np.ones(len(values))
    mean = np.average(scaled, weights=weight)
    deviation = np.sqrt(np.average((scaled - mean) ** 2, weights=weight))
    return np.asarray((scaled - mean) / (deviation if deviation > 0 else 1.0), dtype=np.float32)
