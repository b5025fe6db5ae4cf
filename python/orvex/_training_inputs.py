"""The checks of training samples that fit makes, shared with refinement so that both refuse the
same inputs with the same messages."""

from __future__ import annotations

from typing import Any

import numpy as np
from numpy.typing import ArrayLike, NDArray
from sklearn.base import BaseEstimator
from sklearn.utils.multiclass import check_classification_targets
from sklearn.utils.validation import validate_data

from orvex._validation import check_sample_weight


class TrainingShape(BaseEstimator):
    """Receives the `n_features_in_` and `feature_names_in_` that validate_data records, so that
    fit publishes them with the rest of the model rather than before growth."""

    n_features_in_: int
    feature_names_in_: NDArray[np.object_]


def checked_training_samples(
    owner: BaseEstimator | str, X: ArrayLike, y: ArrayLike
) -> tuple[NDArray[np.float32], NDArray[Any], TrainingShape]:
    """X as float32 (NaN is a missing value) and y as one column of finite targets or labels,
    of equal lengths; messages name `owner`. Also the shape of X, as fit records it."""
    if y is None:
        name = owner if isinstance(owner, str) else type(owner).__name__
        raise ValueError(f"{name} requires y to be passed, but the target y is None")
    shape = TrainingShape()
    features, targets = validate_data(
        shape, X, y, dtype=np.float32, ensure_all_finite="allow-nan", estimator=owner
    )
    return features, targets, shape


def checked_weights(
    sample_weight: ArrayLike | None, features: NDArray[np.float32]
) -> NDArray[np.float32] | None:
    """One finite weight >= 0 per sample, as float32; None stays None (every weight 1)."""
    if sample_weight is None:
        return None
    weights: NDArray[np.float32] = check_sample_weight(
        sample_weight, features, dtype=np.float32, ensure_non_negative=True
    )
    return weights


def class_codes(labels: NDArray[Any], classes: NDArray[Any]) -> NDArray[np.uint64]:
    """Each label's position in the sorted `classes`; ValueError naming the labels that are
    not among them."""
    check_classification_targets(labels)
    codes = np.searchsorted(classes, labels)
    known = (codes < len(classes)) & (classes[np.minimum(codes, len(classes) - 1)] == labels)
    if not known.all():
        raise ValueError(f"y has labels the model was not fitted on: {np.unique(labels[~known])}")
    return codes.astype(np.uint64)
