"""Refine a fitted scikit-learn decision tree with orvex.refine, compare test accuracy before
and after, and draw the refined tree to a PNG file whose path is printed."""

from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt
from sklearn.datasets import load_digits
from sklearn.model_selection import train_test_split
from sklearn.tree import DecisionTreeClassifier

import orvex

PICTURE = Path("build/demo/tree.png")


def main():
    X, y = load_digits(return_X_y=True, as_frame=True)
    X_train, X_test, y_train, y_test = train_test_split(
        X, y, test_size=0.3, random_state=0, stratify=y
    )
    sklearn_tree = DecisionTreeClassifier(max_depth=4, random_state=0).fit(X_train, y_train)
    refined = orvex.prune(orvex.refine(sklearn_tree, X_train, y_train, n_sweeps=10))
    print(
        "\ndigits, scikit-learn tree of depth 4, test accuracy: "
        f"{sklearn_tree.score(X_test, y_test):.3f} before orvex.refine, "
        f"{refined.score(X_test, y_test):.3f} after"
    )
    figure, ax = plt.subplots(figsize=(22, 8))
    orvex.plot_tree(refined, ax=ax)
    ax.set_title("refined tree (fill: class, paler = less pure)")
    PICTURE.parent.mkdir(parents=True, exist_ok=True)
    figure.savefig(PICTURE, dpi=110, bbox_inches="tight")
    print(f"picture of the refined tree: {PICTURE}")


if __name__ == "__main__":
    main()
