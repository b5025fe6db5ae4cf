"""Train and transform of UnivariateClassificationDiscretizer against scikit-learn, same process.

Train is compared with DecisionTreeClassifier fitted on the same single feature with the same
limits; transform of 10^6 rows with numpy.searchsorted over the same thresholds. Ratios are
ours / theirs (below 1 means we are faster). Usage: python bench/bench_univariate_classification.py
"""


import numpy as np
from sklearn.tree import DecisionTreeClassifier

import Discretizers
from timing import best_seconds

REPEATS = 3
LIMITS = [
    ("leaves<=32", dict(maxLeafNodes=32), dict(max_leaf_nodes=32)),
    ("depth<=8", dict(maxDepth=8), dict(max_depth=8)),
    ("minleaf=50", dict(minLeafSize=50), dict(min_samples_leaf=50)),
]

def data(n, seed=0):
    rng = np.random.default_rng(seed)
    x = rng.normal(size=n).astype(np.float32)
    y = ((np.sin(3 * x) + rng.normal(scale=0.7, size=n)) > 0).astype(np.uint64)
    return x.reshape(-1, 1), y


def bench_train():
    print(f"{'n':>9} {'limits':>11} {'ours [s]':>10} {'sklearn [s]':>12} {'ratio':>7}")
    for n in (10**4, 10**5, 10**6):
        X, y = data(n)
        for label, ours_args, their_args in LIMITS:
            d = Discretizers.UnivariateClassificationDiscretizer("gini")
            ours = best_seconds(
                lambda: d.Train(X, np.array([0]), y, 2, minGainSplit=0.0, **ours_args), REPEATS)
            tree = DecisionTreeClassifier(random_state=0, **their_args)
            theirs = best_seconds(lambda: tree.fit(X, y), REPEATS)
            print(f"{n:>9} {label:>11} {ours:>10.4f} {theirs:>12.4f} {ours / theirs:>7.3f}")


def bench_transform():
    X, y = data(10**6, seed=1)
    d = Discretizers.UnivariateClassificationDiscretizer("gini")
    d.Train(X, np.array([0]), y, 2, maxLeafNodes=32)
    tree = DecisionTreeClassifier(max_leaf_nodes=32, random_state=0).fit(X, y)
    thresholds = np.sort(tree.tree_.threshold[tree.tree_.children_left != -1])
    ours = best_seconds(lambda: d.transform(X), REPEATS)
    theirs = best_seconds(lambda: np.searchsorted(thresholds, X[:, 0], side="left"), REPEATS)
    print(f"\ntransform 10^6 rows, {d.numLeaves} bins: ours {ours:.4f} s, "
          f"searchsorted {theirs:.4f} s, ratio {ours / theirs:.2f}")


if __name__ == "__main__":
    bench_train()
    bench_transform()
