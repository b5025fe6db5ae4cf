"""
Binning features with a native discretizer
==========================================

For each of a few features of scikit-learn's breast-cancer data, a univariate classification
discretizer (`Discretizers.UnivariateClassificationDiscretizer`) is trained against the
diagnosis; the script prints every bin (its value interval, training weight, sample count and
predicted class) and the in-sample accuracy of predicting each sample by its bin.
"""

import numpy as np
from sklearn.datasets import load_breast_cancer

import Discretizers

FEATURES = ["mean radius", "mean concave points", "worst texture", "worst smoothness"]


def describe(name, column, X, y):
    d = Discretizers.UnivariateClassificationDiscretizer("gini")
    d.Train(X, np.array([column]), y, 2, minLeafSize=10, maxLeafNodes=5)
    predictions = d.getBinPredictions()
    weights = d.getLeafNodeWeights()
    members = d.getInSampleDiscretizations()
    bins = d.transform(X)

    # A bin's interval runs from the largest training value of the bin before it (exclusive).
    upper = [X[m, column].max() if len(m) else np.nan for m in members[:-1]]
    print(f"\n{name}: {d.numLeaves} bins")
    lower = -np.inf
    for k, klass in enumerate(predictions):
        bound = "+inf" if k == len(predictions) - 1 else f"{upper[k]:.4g}"
        print(f"  ({lower:>9.4g}, {bound:>9}]  weight {weights[k]:6.1f}  "
              f"count {len(members[k]):4d}  predicts {klass}")
        lower = upper[k]
    print(f"  missing bin            weight {weights[-1]:6.1f}  count {len(members[-1]):4d}")
    # The missing bin (last) predicts class 0; its entry takes the predictions' own dtype.
    binned = np.append(predictions, predictions.dtype.type(0))[bins]
    print(f"  in-sample accuracy of the binned prediction: {np.mean(binned == y):.3f}")


def main():
    data = load_breast_cancer()
    X = data.data.astype(np.float32)
    y = data.target.astype(np.uint64)
    names = list(data.feature_names)
    for name in FEATURES:
        describe(name, names.index(name), X, y)


if __name__ == "__main__":
    main()
