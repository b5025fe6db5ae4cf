"""
A scorecard's points
====================

`~orvex.binning.Scorecard` bins every column, fits a logistic regression on the bins' WoE and scales
it so that odds of 50 good to one bad score 600 points and every 20 points double the odds. Each bin
of each column carries points; an applicant's score is the sum of the points of their bins, and a
higher score is a safer applicant. The event is a malignant tumour in scikit-learn's breast-cancer
data.
"""

import matplotlib.pyplot as plt
from sklearn.datasets import load_breast_cancer

from orvex.binning import Scorecard, score_performance

COLUMNS = ["mean radius", "worst texture", "mean smoothness"]
X, y = load_breast_cancer(return_X_y=True, as_frame=True)
X, y = X[COLUMNS], 1 - y
card = Scorecard(pdo=20, odds=50, base_points=600, rounding=True).fit(X, y)
table = card.table()
print(table.to_string(index=False, float_format="{:.2f}".format))
print(score_performance(y, card.score(X)))

# %%
# One panel per column: the points of its bins, the missing bin last.
figure, axes = plt.subplots(len(COLUMNS), 1, figsize=(8, 8))
for ax, column in zip(axes, COLUMNS):
    rows = table[table["column"] == column]
    ax.barh(rows["bin"], rows["points"], color="#4a7fb5")
    ax.invert_yaxis()
    ax.set_title(column)
    ax.set_xlabel("points")
figure.tight_layout()
