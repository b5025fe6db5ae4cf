"""
Refining a scikit-learn tree
============================

`orvex.refine` refits the routings of a fitted scikit-learn `~sklearn.tree.DecisionTreeClassifier`
by Rebranch sweeps, keeping its leaves; `orvex.prune` then drops what refinement left unreachable.
The script compares test accuracy before and after and draws the refined tree. Given a directory
argument (``make demo`` passes ``build/demo``), it also saves the picture there.
"""

import sys
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt
from sklearn.datasets import load_digits
from sklearn.model_selection import train_test_split
from sklearn.tree import DecisionTreeClassifier

import orvex



def main(out_dir: Path | None) -> None:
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
    if out_dir is None:
        return
    out_dir.mkdir(parents=True, exist_ok=True)
    picture = out_dir / "tree.png"
    figure.savefig(picture, dpi=110, bbox_inches="tight")
    print(f"picture of the refined tree: {picture}")


if __name__ == "__main__":
    main(Path(sys.argv[1]) if len(sys.argv) > 1 else None)
