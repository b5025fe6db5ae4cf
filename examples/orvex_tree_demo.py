"""
A multi-way tree and its refinement by Rebranch
===============================================

Fits a multi-way `~OrvexTrees.ClassificationOrvexTree` on the breast-cancer data and prints its
rules and accuracy, then refines a binary tree on the digits data in place with `~Rebranch.Rebranch`
and compares the accuracies before and after.
"""

import numpy as np
from sklearn.datasets import load_breast_cancer, load_digits
from sklearn.model_selection import train_test_split

from OrvexTrees import ClassificationOrvexTree
from Rebranch import Rebranch


def accuracies(tree, X_train, y_train, X_test, y_test):
    return np.mean(tree.predict(X_train) == y_train), np.mean(tree.predict(X_test) == y_test)


def fit_and_print():
    data = load_breast_cancer()
    X_train, X_test, y_train, y_test = train_test_split(
        data.data, data.target, test_size=0.3, random_state=0, stratify=data.target
    )
    tree = ClassificationOrvexTree(criterion="gini", max_depth=3, max_branches=3, min_samples_leaf=5)
    tree.fit(X_train, y_train)

    print(tree.export_text(feature_names=list(data.feature_names)))
    print(f"nodes: {tree.node_count}")
    train, test = accuracies(tree, X_train, y_train, X_test, y_test)
    print(f"train accuracy: {train:.3f}")
    print(f"test accuracy:  {test:.3f}")


def refine():
    X, y = load_digits(return_X_y=True)
    X_train, X_test, y_train, y_test = train_test_split(
        X.astype(np.float32), y.astype(np.uint64), test_size=0.3, random_state=0
    )
    tree = ClassificationOrvexTree(max_depth=4, max_branches=2).fit(X_train, y_train)
    before = accuracies(tree, X_train, y_train, X_test, y_test)
    Rebranch(tree, X_train, y_train, n_runs=10)
    after = accuracies(tree, X_train, y_train, X_test, y_test)
    print(f"\ndigits, binary tree of depth 4, train / test accuracy: "
          f"{before[0]:.3f} / {before[1]:.3f} before Rebranch, {after[0]:.3f} / {after[1]:.3f} after")


if __name__ == "__main__":
    fit_and_print()
    refine()
