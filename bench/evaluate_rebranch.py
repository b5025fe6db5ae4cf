"""Accuracy (or R^2) of our trees before and after Rebranch, next to scikit-learn's tree.

On the data sets scikit-learn ships, with a fixed 70/30 train/test split, a binary orvex tree of
depth 2 to 6 is fitted, refined in place on its training data, and scored on both parts; a
scikit-learn tree of the same depth is fitted on the same split for reference. Fit and refine
times are wall-clock seconds. Usage: python bench/evaluate_rebranch.py
"""

import numpy as np
from sklearn.datasets import load_breast_cancer, load_diabetes, load_digits, load_iris, load_wine
from sklearn.metrics import r2_score
from sklearn.model_selection import train_test_split
from sklearn.tree import DecisionTreeClassifier, DecisionTreeRegressor

import OrvexTrees
from Rebranch import Rebranch
from timing import best_seconds

DEPTHS = range(2, 7)
CLASSIFICATION = [("breast cancer", load_breast_cancer), ("wine", load_wine),
                  ("digits", load_digits), ("iris", load_iris)]
REGRESSION = [("diabetes", load_diabetes)]


def accuracy(model, X, y):
    return float(np.mean(model.predict(X) == y))


def r2(model, X, y):
    return float(r2_score(y, model.predict(X)))


def evaluate(name, loader, depth, regression):
    X, y = loader(return_X_y=True)
    X = X.astype(np.float32)
    y = y.astype(np.float32) if regression else y.astype(np.uint64)
    Xtr, Xte, ytr, yte = train_test_split(X, y, test_size=0.3, random_state=0)
    score = r2 if regression else accuracy
    ours = (OrvexTrees.RegressionOrvexTree if regression else OrvexTrees.ClassificationOrvexTree)(
        max_depth=depth, max_branches=2)
    fit_time = best_seconds(lambda: ours.fit(Xtr, ytr), 1)
    before = (score(ours, Xtr, ytr), score(ours, Xte, yte))
    refine_time = best_seconds(lambda: Rebranch(ours, Xtr, ytr, n_runs=10), 1)
    after = (score(ours, Xtr, ytr), score(ours, Xte, yte))
    reference = (DecisionTreeRegressor if regression else DecisionTreeClassifier)(
        max_depth=depth, random_state=0).fit(Xtr, ytr)
    theirs = (score(reference, Xtr, ytr), score(reference, Xte, yte))
    return (f"| {name} | {depth} | {before[0]:.3f} / {before[1]:.3f} | {after[0]:.3f} / {after[1]:.3f}"
            f" | {theirs[0]:.3f} / {theirs[1]:.3f} | {fit_time:.3f} | {refine_time:.3f} |")


def main():
    header = ("| data | depth | ours before (train / test) | ours after Rebranch | scikit-learn "
              "| fit [s] | refine [s] |\n|---|---:|---|---|---|---:|---:|")
    print("Accuracy\n\n" + header)
    for name, loader in CLASSIFICATION:
        for depth in DEPTHS:
            print(evaluate(name, loader, depth, regression=False))
    print("\nR^2\n\n" + header)
    for name, loader in REGRESSION:
        for depth in DEPTHS:
            print(evaluate(name, loader, depth, regression=True))


if __name__ == "__main__":
    main()
