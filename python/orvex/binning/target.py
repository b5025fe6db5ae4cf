"""The target a binner is fitted to: its kind, its classes and the form the native trainers read."""

from dataclasses import dataclass

import numpy as np
from sklearn.utils.multiclass import type_of_target

CLASSIFICATION_KINDS = ("binary", "multiclass")


@dataclass(frozen=True)
class Target:
    """A validated 1-D target.

    ``kind`` is scikit-learn's ``type_of_target``: ``"binary"``, ``"multiclass"`` or
    ``"continuous"``. Class targets keep their sorted labels in ``classes`` and the label index of
    every sample in ``codes``; a continuous target keeps its values in ``values``.
    """

    kind: str
    classes: np.ndarray | None
    codes: np.ndarray | None
    values: np.ndarray | None

    @property
    def is_classification(self) -> bool:
        return self.kind in CLASSIFICATION_KINDS

    @property
    def n_classes(self) -> int:
        """The class count the native trainers get: at least 2, so a one-class target trains."""
        assert self.classes is not None
        return max(2, len(self.classes))


def read_target(y: np.ndarray) -> Target:
    """Classification or regression, as ``type_of_target`` says; other kinds raise ValueError."""
    kind = type_of_target(y, input_name="y", raise_unknown=True)
    if kind in CLASSIFICATION_KINDS:
        classes, codes = np.unique(y, return_inverse=True)
        return Target(kind, classes, codes.astype(np.uint64), None)
    if kind == "continuous":
        return Target(kind, None, None, np.asarray(y, dtype=np.float64))
    raise ValueError(
        f"SupervisedBinner needs a binary, multiclass or continuous 1-D target; got {kind!r}"
    )
