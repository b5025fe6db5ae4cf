"""The binning table of one column: a DataFrame with a row per bin and a totals row."""

import numpy as np
import pandas as pd

from orvex.binning.analysis import js_contributions, shares
from orvex.binning.column import ColumnBins
from orvex.binning.statistics import BinStatistics
from orvex.binning.woe import weight_of_evidence

TOTALS_LABEL = "Totals"


def binning_table(bins: ColumnBins, target_kind: str, classes: np.ndarray | None) -> pd.DataFrame:
    """bin, count, weight, share (of the weight), then by target kind: non_event, event,
    event_rate, woe, iv, js (binary); one weight column per class (multiclass); mean and std
    (continuous). Class columns hold class weights, which are counts when no sample weights are
    given. The totals row adds the bins up; its WoE is that of all samples, 0."""
    statistics = bins.statistics
    assert statistics is not None
    table = pd.DataFrame(
        {"bin": bins.labels(), "count": statistics.count, "weight": statistics.weight,
         "share": shares(statistics.weight)}
    )
    totals: dict[str, object] = {
        "bin": TOTALS_LABEL,
        "count": statistics.count.sum(),
        "weight": statistics.weight.sum(),
        "share": table["share"].sum(),
    }
    if target_kind == "binary":
        _add_binary_columns(table, totals, statistics)
    elif target_kind == "multiclass":
        assert statistics.class_weight is not None and classes is not None
        for k, label in enumerate(classes):
            table[f"class {label}"] = statistics.class_weight[:, k]
            totals[f"class {label}"] = statistics.class_weight[:, k].sum()
    else:
        _add_continuous_columns(table, totals, statistics)
    return pd.concat([table, pd.DataFrame([totals])], ignore_index=True)


def _add_binary_columns(
    table: pd.DataFrame, totals: dict[str, object], statistics: BinStatistics
) -> None:
    assert statistics.class_weight is not None
    woe, information = weight_of_evidence(statistics.class_weight)
    table["non_event"] = statistics.class_weight[:, 0]
    table["event"] = statistics.class_weight[:, 1]
    table["event_rate"] = statistics.mean()
    table["woe"] = woe
    table["iv"] = information
    table["js"] = js_contributions(statistics.class_weight)
    totals["non_event"] = statistics.class_weight[:, 0].sum()
    totals["event"] = statistics.class_weight[:, 1].sum()
    totals["event_rate"] = statistics.pooled().mean()[0]
    totals["woe"] = 0.0
    totals["iv"] = information.sum()
    totals["js"] = table["js"].sum()


def _add_continuous_columns(
    table: pd.DataFrame, totals: dict[str, object], statistics: BinStatistics
) -> None:
    table["mean"] = statistics.mean()
    table["std"] = statistics.std()
    totals["mean"] = statistics.pooled().mean()[0]
    totals["std"] = statistics.pooled().std()[0]
