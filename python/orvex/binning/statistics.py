"""Per-bin training statistics: sample counts, weights, and class weights or target sums."""

from dataclasses import dataclass

import numpy as np

from orvex.binning.target import Target


@dataclass(frozen=True)
class BinStatistics:
    """What the training samples of each bin add up to.

    ``class_weight`` (bins x classes) is set for class targets, ``target_sum`` and
    ``target_square_sum`` (weighted sums of y and y**2) for continuous ones.
    """

    count: np.ndarray
    weight: np.ndarray
    class_weight: np.ndarray | None = None
    target_sum: np.ndarray | None = None
    target_square_sum: np.ndarray | None = None

    def pooled(self) -> "BinStatistics":
        """All bins added up into one."""

        def total(per_bin: np.ndarray | None) -> np.ndarray | None:
            return None if per_bin is None else per_bin.sum(axis=0, keepdims=True)

        return BinStatistics(
            self.count.sum(keepdims=True),
            self.weight.sum(keepdims=True),
            total(self.class_weight),
            total(self.target_sum),
            total(self.target_square_sum),
        )

    def mean(self) -> np.ndarray:
        """Event rate (weight share of the second class) of a binary target, mean of a
        continuous one. A bin without training weight gets the rate or mean of all samples, so
        it predicts nothing it has not seen."""
        sums = self.class_weight[:, 1] if self.class_weight is not None else self.target_sum
        assert sums is not None
        overall = sums.sum() / self.weight.sum() if self.weight.sum() > 0 else 0.0
        with np.errstate(invalid="ignore", divide="ignore"):
            return np.asarray(np.where(self.weight > 0, sums / self.weight, overall))

    def std(self) -> np.ndarray:
        """Weighted standard deviation of a continuous target per bin (0 for an empty bin)."""
        assert self.target_sum is not None and self.target_square_sum is not None
        mean = self.mean()
        with np.errstate(invalid="ignore", divide="ignore"):
            square_mean = np.where(self.weight > 0, self.target_square_sum / self.weight, 0.0)
        return np.asarray(np.sqrt(np.maximum(square_mean - mean**2, 0.0) * (self.weight > 0)))


def bin_statistics(
    bins: np.ndarray, n_bins: int, target: Target, weights: np.ndarray
) -> BinStatistics:
    """Statistics of the bins 0 .. n_bins - 1 from the bin of every training sample."""
    count = np.bincount(bins, minlength=n_bins)
    if target.is_classification:
        assert target.codes is not None
        class_weight = class_weights(bins, n_bins, target.codes, target.n_classes, weights)
        return BinStatistics(count, class_weight.sum(axis=1), class_weight=class_weight)
    assert target.values is not None
    return BinStatistics(
        count,
        np.bincount(bins, weights=weights, minlength=n_bins),
        target_sum=np.bincount(bins, weights=weights * target.values, minlength=n_bins),
        target_square_sum=np.bincount(
            bins, weights=weights * target.values**2, minlength=n_bins
        ),
    )


def class_weights(bins: np.ndarray, n_bins: int, codes: np.ndarray, n_classes: int,
                  weights: np.ndarray) -> np.ndarray:
    """The weight of every class in every bin (bins x classes), from every sample's bin and
    class code: one count over the (bin, class) cells, each summed over its samples in order."""
    cells = bins * n_classes + codes.astype(np.int64)
    cell_weight = np.bincount(cells, weights=weights, minlength=n_bins * n_classes)
    return cell_weight.reshape(n_bins, n_classes)
