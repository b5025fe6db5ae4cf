"""Supervised binning of tables: the SupervisedBinner transformer, its binning tables, weight of
evidence and plots."""

from orvex.binning.binner import SupervisedBinner
from orvex.binning.column import ColumnBins

__all__ = ["ColumnBins", "SupervisedBinner"]
