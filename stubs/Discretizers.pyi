from __future__ import annotations
import numpy
import typing
__all__: list[str] = ['CategoricalClassificationDiscretizer', 'CategoricalRegressionDiscretizer', 'UnivariateClassificationDiscretizer', 'UnivariateRegressionDiscretizer']
class UnivariateClassificationDiscretizer:
    numLeaves: int
    @staticmethod
    def from_dict(state: dict) -> UnivariateClassificationDiscretizer:
        """
        A new discretizer equal to the one whose to_dict gave `state`: it transforms samples and reports its bins exactly alike, and Train starts it afresh as it would the original. Raises ValueError or TypeError, naming the entry, when the state is not one to_dict can give: a format_version other than 1, a missing or mistyped entry, per-bin lists of different lengths, thresholds out of order or a chain that does not end in a regular bin.
        """
    def Train(self, X: numpy.ndarray, features: numpy.ndarray, y: numpy.ndarray, numClasses: int, minLeafSize: int = 1, minGainSplit: float = 1e-07, maxDepth: int = 0, maxLeafNodes: int = 0, sample_weight: typing.Any = None) -> None:
        ...
    def __getstate__(self) -> dict:
        ...
    def __init__(self, criterion: str = 'gini') -> None:
        ...
    def __reduce_ex__(self, protocol: int) -> tuple:
        ...
    def __setstate__(self, arg0: dict) -> None:
        ...
    def getBinPredictions(self) -> numpy.ndarray:
        ...
    def getInSampleDiscretizations(self) -> list:
        ...
    def getLeafNodeWeights(self) -> list:
        ...
    def to_dict(self) -> dict:
        """
        The discretizer's whole state as plain Python objects: format_version (1), criterion, numLeaves, trained and, once trained, what maps a sample to its bin (univariate: featureIndex and thresholds, the ascending upper bounds of the regular bins, the last inf; categorical: featureIndices and chain, the decision chain as one dict per node with isLeaf, leafIndex, splitFeature, nextNode and onLeaf) and the per-bin outputs binPredictions, leafNodeWeights, leafSampleCounts, leafStats and inSampleDiscretizations. from_dict turns it back into an equal discretizer.
        """
    def transform(self, X: numpy.ndarray) -> numpy.ndarray:
        ...
class UnivariateRegressionDiscretizer:
    numLeaves: int
    @staticmethod
    def from_dict(state: dict) -> UnivariateRegressionDiscretizer:
        """
        A new discretizer equal to the one whose to_dict gave `state`: it transforms samples and reports its bins exactly alike, and Train starts it afresh as it would the original. Raises ValueError or TypeError, naming the entry, when the state is not one to_dict can give: a format_version other than 1, a missing or mistyped entry, per-bin lists of different lengths, thresholds out of order or a chain that does not end in a regular bin.
        """
    def Train(self, X: numpy.ndarray, features: numpy.ndarray, y: numpy.ndarray, minLeafSize: int = 1, minGainSplit: float = 1e-07, maxDepth: int = 0, maxLeafNodes: int = 0, sample_weight: typing.Any = None) -> None:
        ...
    def __getstate__(self) -> dict:
        ...
    def __init__(self, criterion: str = 'squared_error') -> None:
        ...
    def __reduce_ex__(self, protocol: int) -> tuple:
        ...
    def __setstate__(self, arg0: dict) -> None:
        ...
    def getBinPredictions(self) -> numpy.ndarray:
        ...
    def getInSampleDiscretizations(self) -> list:
        ...
    def getLeafNodeWeights(self) -> list:
        ...
    def to_dict(self) -> dict:
        """
        The discretizer's whole state as plain Python objects: format_version (1), criterion, numLeaves, trained and, once trained, what maps a sample to its bin (univariate: featureIndex and thresholds, the ascending upper bounds of the regular bins, the last inf; categorical: featureIndices and chain, the decision chain as one dict per node with isLeaf, leafIndex, splitFeature, nextNode and onLeaf) and the per-bin outputs binPredictions, leafNodeWeights, leafSampleCounts, leafStats and inSampleDiscretizations. from_dict turns it back into an equal discretizer.
        """
    def transform(self, X: numpy.ndarray) -> numpy.ndarray:
        ...
class CategoricalClassificationDiscretizer:
    numLeaves: int
    @staticmethod
    def from_dict(state: dict) -> CategoricalClassificationDiscretizer:
        """
        A new discretizer equal to the one whose to_dict gave `state`: it transforms samples and reports its bins exactly alike, and Train starts it afresh as it would the original. Raises ValueError or TypeError, naming the entry, when the state is not one to_dict can give: a format_version other than 1, a missing or mistyped entry, per-bin lists of different lengths, thresholds out of order or a chain that does not end in a regular bin.
        """
    def Train(self, X: numpy.ndarray, features: numpy.ndarray, y: numpy.ndarray, numClasses: int, minLeafSize: int = 1, minGainSplit: float = 1e-07, maxDepth: int = 0, maxLeafNodes: int = 0, sample_weight: typing.Any = None) -> None:
        ...
    def __getstate__(self) -> dict:
        ...
    def __init__(self, criterion: str = 'gini') -> None:
        ...
    def __reduce_ex__(self, protocol: int) -> tuple:
        ...
    def __setstate__(self, arg0: dict) -> None:
        ...
    def getBinPredictions(self) -> numpy.ndarray:
        ...
    def getInSampleDiscretizations(self) -> list:
        ...
    def getLeafNodeWeights(self) -> list:
        ...
    def to_dict(self) -> dict:
        """
        The discretizer's whole state as plain Python objects: format_version (1), criterion, numLeaves, trained and, once trained, what maps a sample to its bin (univariate: featureIndex and thresholds, the ascending upper bounds of the regular bins, the last inf; categorical: featureIndices and chain, the decision chain as one dict per node with isLeaf, leafIndex, splitFeature, nextNode and onLeaf) and the per-bin outputs binPredictions, leafNodeWeights, leafSampleCounts, leafStats and inSampleDiscretizations. from_dict turns it back into an equal discretizer.
        """
    def transform(self, X: numpy.ndarray) -> numpy.ndarray:
        ...
class CategoricalRegressionDiscretizer:
    numLeaves: int
    @staticmethod
    def from_dict(state: dict) -> CategoricalRegressionDiscretizer:
        """
        A new discretizer equal to the one whose to_dict gave `state`: it transforms samples and reports its bins exactly alike, and Train starts it afresh as it would the original. Raises ValueError or TypeError, naming the entry, when the state is not one to_dict can give: a format_version other than 1, a missing or mistyped entry, per-bin lists of different lengths, thresholds out of order or a chain that does not end in a regular bin.
        """
    def Train(self, X: numpy.ndarray, features: numpy.ndarray, y: numpy.ndarray, minLeafSize: int = 1, minGainSplit: float = 1e-07, maxDepth: int = 0, maxLeafNodes: int = 0, sample_weight: typing.Any = None) -> None:
        ...
    def __getstate__(self) -> dict:
        ...
    def __init__(self, criterion: str = 'squared_error') -> None:
        ...
    def __reduce_ex__(self, protocol: int) -> tuple:
        ...
    def __setstate__(self, arg0: dict) -> None:
        ...
    def getBinPredictions(self) -> numpy.ndarray:
        ...
    def getInSampleDiscretizations(self) -> list:
        ...
    def getLeafNodeWeights(self) -> list:
        ...
    def to_dict(self) -> dict:
        """
        The discretizer's whole state as plain Python objects: format_version (1), criterion, numLeaves, trained and, once trained, what maps a sample to its bin (univariate: featureIndex and thresholds, the ascending upper bounds of the regular bins, the last inf; categorical: featureIndices and chain, the decision chain as one dict per node with isLeaf, leafIndex, splitFeature, nextNode and onLeaf) and the per-bin outputs binPredictions, leafNodeWeights, leafSampleCounts, leafStats and inSampleDiscretizations. from_dict turns it back into an equal discretizer.
        """
    def transform(self, X: numpy.ndarray) -> numpy.ndarray:
        ...
