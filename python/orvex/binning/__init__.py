"""Supervised binning of tables: the SupervisedBinner transformer, its binning tables, weight of
evidence and plots, and scorecards built on it."""

from orvex.binning.binner import SupervisedBinner
from orvex.binning.column import ColumnBins
from orvex.binning.scorecard import Scorecard

__all__ = ["ColumnBins", "Scorecard", "SupervisedBinner"]
