"""The target a binner is fitted to: its kind, its classes and the form the native trainers read."""

from dataclasses import dataclass

import numpy as np
from sklearn.utils.multiclass import type_of_target

CLASSIFICATION_KINDS = ("binary", "multiclass")
_LARGEST_SQUARABLE = float(np.sqrt(np.finfo(np.float64).max))


@dataclass(frozen=True)
class Target:
    """A validated 1-D target.

    ``kind`` is scikit-learn's ``type_of_target``: ``"binary"``, ``"multiclass"`` or
    ``"continuous"``. Class targets keep their sorted labels in ``classes`` and the class code of
    every sample in ``codes``; a continuous target keeps its values in ``values`` and the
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


def read_target(y: np.ndarray, sample_weight: np.ndarray) -> Target:
    """Classification or regression, as ``type_of_target`` says; other kinds raise ValueError."""
    # type_of_target looks for whole numbers through a cast to int64, which warns for values
    # beyond its range; those are not class labels, and it reads them as continuous.
    with np.errstate(invalid="ignore"):
        kind = type_of_target(y, input_name="y", raise_unknown=True)
    if kind in CLASSIFICATION_KINDS:
        classes, codes = np.unique(y, return_inverse=True)
        return Target(kind, classes, _class_codes(classes, codes), None)
    if kind == "continuous":
        values = np.asarray(y, dtype=np.float64)
        _check_squares(values)
        return Target(kind, None, None, values, standardized(values, sample_weight))
    raise ValueError(
        f"SupervisedBinner needs a binary, multiclass or continuous 1-D target; got {kind!r}"
    )


def _class_codes(classes: np.ndarray, codes: np.ndarray) -> np.ndarray:
    """The code of every sample: its label's rank, where the second class is a binary target's
    event. A lone label 1 (or True) is all events, as 1 is the event beside 0; any other lone
    label is all non-events."""
    if len(classes) == 1 and classes[0] == 1:
        return np.ones(len(codes), dtype=np.uint64)
    return codes.astype(np.uint64)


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
