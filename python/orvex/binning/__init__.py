"""Supervised binning of tables: the SupervisedBinner transformer, its binning tables, weight of
evidence, column statistics and plots."""

from orvex.binning.analysis import ColumnAnalysis
from orvex.binning.binner import SupervisedBinner, UselessColumnWarning
from orvex.binning.column import ColumnBins
from orvex.binning.target import EventLabelWarning

__all__ = ["ColumnAnalysis", "ColumnBins", "EventLabelWarning", "SupervisedBinner",
           "UselessColumnWarning"]
