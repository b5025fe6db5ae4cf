"""
Accuracy against depth, beside scikit-learn's CART
==================================================

Mean test accuracy over five stratified splits of scikit-learn's wine and breast-cancer data, for
`~orvex.OrvexTreeClassifier` (binary routings, as CART's, with its default search and refinement)
and `~sklearn.tree.DecisionTreeClassifier` of the same depth.
"""

import matplotlib.pyplot as plt
from sklearn.datasets import load_breast_cancer, load_wine
from sklearn.model_selection import StratifiedKFold, cross_val_score
from sklearn.tree import DecisionTreeClassifier

from orvex import OrvexTreeClassifier

DEPTHS = [1, 2, 3, 4, 5]
DATA = {"wine": load_wine(return_X_y=True), "breast cancer": load_breast_cancer(return_X_y=True)}
folds = StratifiedKFold(n_splits=5, shuffle=True, random_state=0)

figure, axes = plt.subplots(1, len(DATA), figsize=(10, 4))
for ax, (name, (X, y)) in zip(axes, DATA.items()):
    models = {"orvex": lambda depth: OrvexTreeClassifier(max_depth=depth),
              "CART": lambda depth: DecisionTreeClassifier(max_depth=depth, random_state=0)}
    for label, make in models.items():
        scores = [cross_val_score(make(depth), X, y, cv=folds).mean() for depth in DEPTHS]
        ax.plot(DEPTHS, scores, "o-", label=label)
        print(name, label, " ".join(f"{score:.3f}" for score in scores))
    ax.set(title=name, xlabel="max_depth", ylabel="mean test accuracy", xticks=DEPTHS)
    ax.legend()
figure.tight_layout()
