"""UnivariateClassificationDiscretizer: what the regression discretizer does not share (see
test_univariate_discretizers.py): its signatures, criterion names, input casts and a transform
of X narrower than training saw."""

import re

import numpy as np
import pytest

import Discretizers

Cls = Discretizers.UnivariateClassificationDiscretizer


def test_signature_texts():
    assert Cls.Train.__doc__.startswith(
        "Train(self: Discretizers.UnivariateClassificationDiscretizer, "
        "X: numpy.ndarray[numpy.float32], features: numpy.ndarray[numpy.uint64], "
        "y: numpy.ndarray[numpy.uint64], numClasses: int, minLeafSize: int = 1, "
        "minGainSplit: float = 1e-07, maxDepth: int = 0, maxLeafNodes: int = 0, "
        "sample_weight: object = None) -> None"
    )
    assert "criterion: str = 'gini'" in Cls.__init__.__doc__
    assert Cls.transform.__doc__.endswith(
        "X: numpy.ndarray[numpy.float32]) -> numpy.ndarray[numpy.uint64]\n"
    )
    assert Cls.getLeafNodeWeights.__doc__.endswith("-> list\n")
    assert Cls.getBinPredictions.__doc__.endswith("-> numpy.ndarray[numpy.uint64]\n")
    assert [m for m in vars(Discretizers) if m.endswith("Discretizer")][0] == Cls.__name__


@pytest.mark.parametrize("criterion", ["gini", "entropy", "  Log_Loss\n"])
def test_criterion_strings(criterion):
    Cls(criterion)


def test_casts_any_numeric_dtype_and_memory_order():
    rng = np.random.default_rng(0)
    X = np.asfortranarray(rng.normal(size=(50, 3)))  # float64, column-major
    y = (X[:, 1] > 0).astype(np.int32)
    a, b = Cls(), Cls()
    a.Train(X, np.array([1]), y, 2, sample_weight=list(np.ones(50)))
    b.Train(np.ascontiguousarray(X, dtype=np.float32), np.array([1], np.uint64), y.astype(np.uint64), 2)
    assert a.getBinPredictions().tolist() == b.getBinPredictions().tolist()
    assert np.array_equal(a.transform(X[::-1]), b.transform(X[::-1]))


def test_narrow_transform():
    retrained = Cls()
    retrained.Train(np.array([[0.0, 1.0], [0.0, 2.0]]), np.array([1]), np.array([0, 1]), 2)
    with pytest.raises(ValueError, match="Trained feature must be an index < X.n_rows"):
        retrained.transform(np.zeros((3, 1)))
    with pytest.raises(ValueError, match=re.escape("X must be a 2D numpy array")):
        retrained.transform(np.zeros(3))
