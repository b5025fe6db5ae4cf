"""Supervised binning of tables: the SupervisedBinner transformer, its binning tables, weight of
evidence, column statistics and plots, and scorecards built on it with their performance and
stability."""

from orvex.binning.analysis import ColumnAnalysis
from orvex.binning.binner import SupervisedBinner, UselessColumnWarning
from orvex.binning.column import ColumnBins
from orvex.binning.performance import score_performance
from orvex.binning.performance_plots import plot_cap, plot_ks, plot_roc
from orvex.binning.scorecard import Scorecard
from orvex.binning.scorecard_plot import plot_points
from orvex.binning.scorecard_points import ScorecardPoints
from orvex.binning.stability import (column_stability, plot_stability, score_stability,
                                     stability_over_time)
from orvex.binning.target import EventLabelWarning

__all__ = [
    "ColumnAnalysis", "ColumnBins", "EventLabelWarning", "Scorecard", "ScorecardPoints",
    "SupervisedBinner", "UselessColumnWarning", "column_stability", "plot_cap", "plot_ks",
    "plot_points", "plot_roc", "plot_stability", "score_performance", "score_stability",
    "stability_over_time",
]
