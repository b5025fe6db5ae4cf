"""
A tree before and after refinement
==================================

`~orvex.OrvexTreeClassifier` grows a multi-way tree greedily and then refines it: each Rebranch
sweep refits every inner node's routing, bottom-up, with the rest of the tree held fixed, and then
refits the leaves. ``n_sweeps=0`` keeps the greedy tree. Both trees below have the same limits
(depth 2, binary routings, five samples a leaf, scikit-learn's breast-cancer data): the sweeps move
the thresholds and the leaves' classes, and the refined tree is never worse on the training data.
"""

import matplotlib.pyplot as plt
from sklearn.datasets import load_breast_cancer
from sklearn.model_selection import train_test_split

from orvex import OrvexTreeClassifier, plot_tree

X, y = load_breast_cancer(return_X_y=True, as_frame=True)
X_train, X_test, y_train, y_test = train_test_split(X, y, random_state=0, stratify=y)

trees = {}
for sweeps in (0, 3):
    tree = OrvexTreeClassifier(max_depth=2, min_samples_leaf=5, n_sweeps=sweeps, search="greedy",
                               n_restarts=0).fit(X_train, y_train)
    trees[sweeps] = tree
    print(f"{sweeps} sweeps: train accuracy {tree.score(X_train, y_train):.3f}, "
          f"test accuracy {tree.score(X_test, y_test):.3f}")

# %%
figure, axes = plt.subplots(2, 1, figsize=(10, 8))
for ax, (sweeps, tree) in zip(axes, trees.items()):
    plot_tree(tree, ax=ax, fontsize=8)
    ax.set_title("greedy growth" if sweeps == 0 else f"after {sweeps} sweeps")
figure.tight_layout()
