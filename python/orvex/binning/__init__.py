"""Supervised binning of tables: the SupervisedBinner transformer, its binning tables, weight of
evidence and plots, and scorecards built on it with their performance."""

from orvex.binning.binner import SupervisedBinner
from orvex.binning.column import ColumnBins
from orvex.binning.performance import score_performance
from orvex.binning.performance_plots import plot_cap, plot_ks, plot_roc
from orvex.binning.scorecard import Scorecard
from orvex.binning.scorecard_points import ScorecardPoints
from orvex.binning.stability import (column_stability, plot_stability, score_stability,
                                     stability_over_time)

__all__ = [
    "ColumnBins", "Scorecard", "ScorecardPoints", "SupervisedBinner", "column_stability",
    "plot_cap", "plot_ks", "plot_roc", "plot_stability", "score_performance", "score_stability",
    "stability_over_time",
]
