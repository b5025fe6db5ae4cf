"""Weighted pool-adjacent-violators: the coarsest merge of neighbouring bins that makes their
event rate or mean monotonic."""

from dataclasses import dataclass

import numpy as np

TRENDS = ("increasing", "decreasing", "auto")


@dataclass
class _Block:
    """A run of neighbouring bins pooled together."""

    weighted_sum: float
    weight: float
    plain_sum: float
    size: int

    @property
    def value(self) -> float:
        # A run without weight has no weighted mean; its plain mean keeps it comparable.
        if self.weight > 0:
            return self.weighted_sum / self.weight
        return self.plain_sum / self.size


def _increasing_blocks(values: np.ndarray, weights: np.ndarray) -> list[_Block]:
    blocks: list[_Block] = []
    for value, weight in zip(values.tolist(), weights.tolist()):
        blocks.append(_Block(value * weight, weight, value, 1))
        # Only strict violations pool, so bins that are already monotonic stay apart.
        while len(blocks) > 1 and blocks[-2].value > blocks[-1].value:
            last = blocks.pop()
            blocks[-1] = _Block(
                blocks[-1].weighted_sum + last.weighted_sum,
                blocks[-1].weight + last.weight,
                blocks[-1].plain_sum + last.plain_sum,
                blocks[-1].size + last.size,
            )
    return blocks


def _pooled(values: np.ndarray, weights: np.ndarray, increasing: bool) -> tuple[np.ndarray, float]:
    """Group of every bin and the weighted squared distance of the pooled values to the bins'."""
    sign = 1.0 if increasing else -1.0
    blocks = _increasing_blocks(sign * values, weights)
    sizes = [block.size for block in blocks]
    groups = np.repeat(np.arange(len(blocks)), sizes)
    fitted = sign * np.repeat([block.value for block in blocks], sizes)
    return groups, float(np.sum(weights * (values - fitted) ** 2))


def monotonic_groups(values: np.ndarray, weights: np.ndarray, trend: str) -> np.ndarray:
    """Group index of every bin (0, 0, 1, 2, 2, ...): bins of one group are to be merged.

    ``trend`` is "increasing", "decreasing" or "auto"; "auto" takes the direction whose pooled
    values lie closer (weighted squared distance) to the bins' own, increasing on a tie.
    """
    if trend != "auto":
        return _pooled(values, weights, trend == "increasing")[0]
    rising, rising_loss = _pooled(values, weights, True)
    falling, falling_loss = _pooled(values, weights, False)
    return rising if rising_loss <= falling_loss else falling
