"""
Rebranch refinement for fitted orvex trees.
"""
from __future__ import annotations
import numpy
import typing
__all__: list[str] = ['Rebranch']
def Rebranch(tree: typing.Any, X: numpy.ndarray, y: numpy.ndarray, sample_weight: typing.Any = None, n_runs: int = 10, lambda_: float = 0.0) -> None:
    """
    Refine a fitted ClassificationOrvexTree or RegressionOrvexTree in place. X is (n_samples, n_features) float32; y is 1-D class labels (uint) or float targets matching the tree type. Runs up to n_runs bottom-up sweeps; lambda_ penalizes non-constant routing splits by lambda_ * totalSampleWeight in weighted reward units.
    """
