"""Weight of evidence and information value of the bins of a binary target."""

import numpy as np

#: The class weight that stands in for a class a non-empty bin lacks, so its WoE stays finite.
SMOOTHING_WEIGHT = 0.5


def weight_of_evidence(class_weight: np.ndarray) -> tuple[np.ndarray, np.ndarray]:
    """WoE and IV contribution of every bin from its (non-event, event) weights.

    WoE = ln(share of the non-events / share of the events), the credit-scoring convention
    (optbinning's too): a bin riskier than average has a negative WoE. A class missing from a
    non-empty bin counts as ``SMOOTHING_WEIGHT`` in that bin; an empty bin has WoE 0. The IV
    contribution is (non-event share - event share) * WoE, with the unsmoothed shares.
    """
    non_event, event = class_weight[:, 0], class_weight[:, 1]
    non_event_total = max(non_event.sum(), SMOOTHING_WEIGHT)
    event_total = max(event.sum(), SMOOTHING_WEIGHT)
    smoothed_ratio = (np.where(non_event > 0, non_event, SMOOTHING_WEIGHT) / non_event_total) / (
        np.where(event > 0, event, SMOOTHING_WEIGHT) / event_total
    )
    woe = np.where(non_event + event > 0, np.log(smoothed_ratio), 0.0)
    information = (non_event / non_event_total - event / event_total) * woe
    return woe, information
