"""What the native discretizers can hold: they read features, weights and targets in float32."""

import numpy as np

FLOAT32_MAX = float(np.finfo(np.float32).max)
#: The smallest normal float32: a weight scaled below it would lose its precision or become 0.
FLOAT32_TINY = float(np.finfo(np.float32).tiny)


def single_precision(values: np.ndarray) -> np.ndarray:
    """Feature values in float32, finite values beyond its range saturated at its largest
    magnitude.

    A finite value beyond float32 is larger (or smaller) than every value float32 holds, so it
    joins the outermost bin, just as values closer together than float32 resolves already share
    a bin. Cast as they are, such values would become infinite and land in the missing bin.
    NaN and the infinities stay what they are: missing values.
    """
    finite = np.isfinite(values)
    saturated = np.where(finite, np.clip(values, -FLOAT32_MAX, FLOAT32_MAX), values)
    return saturated.astype(np.float32)


def check_weight_range(sample_weight: np.ndarray) -> None:
    """Refuses positive weights whose ratio float32 cannot hold once scaled by the largest
    (see ``native_weights``)."""
    positive = sample_weight[sample_weight > 0]
    if len(positive) and positive.min() / positive.max() < FLOAT32_TINY:
        raise ValueError(
            f"sample_weight spans from {positive.min():.6g} to {positive.max():.6g}, a ratio "
            f"below {FLOAT32_TINY:.6g} that the single-precision training cannot hold; drop or "
            "raise the smallest weights"
        )


def native_weights(positive: np.ndarray) -> np.ndarray:
    """Positive weights in float32, divided by the largest.

    The bins depend on the weights' ratios only, and the division makes that hold in float32
    too: weights of any magnitude fit, and a uniform weight c becomes exactly 1, the weight of
    an unweighted fit.
    """
    return np.asarray(positive / positive.max(), dtype=np.float32)
