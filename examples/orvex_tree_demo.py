"""Fit a multi-way ClassificationOrvexTree on the breast cancer data, print its rules and accuracy."""

import numpy as np
from sklearn.datasets import load_breast_cancer
from sklearn.model_selection import train_test_split

from OrvexTrees import ClassificationOrvexTree


def main():
    data = load_breast_cancer()
    X_train, X_test, y_train, y_test = train_test_split(
        data.data, data.target, test_size=0.3, random_state=0, stratify=data.target
    )
    tree = ClassificationOrvexTree(criterion="gini", max_depth=3, max_branches=3, min_samples_leaf=5)
    tree.fit(X_train, y_train)

    print(tree.export_text(feature_names=list(data.feature_names)))
    print(f"nodes: {tree.node_count}")
    print(f"train accuracy: {np.mean(tree.predict(X_train) == y_train):.3f}")
    print(f"test accuracy:  {np.mean(tree.predict(X_test) == y_test):.3f}")


if __name__ == "__main__":
    main()
