"""
Credit scorecard: from raw application data to points, plots and SQL
=====================================================================

A scorecard on the German credit data: every column is binned against default, a logistic
regression is fitted on the bins' weight of evidence, and its coefficients become points (600
points at odds of 50 to 1, 20 points to double the odds). The points table is reviewed as a
picture, the score is measured on held-out applicants, checked for drift, and deployed as one
SQL expression that a database computes to the same score.
"""

# %%
# Raw data: 1,000 applicants, 20 columns of numbers and text labels. The event is a bad loan.
import sqlite3
import textwrap
import warnings
from pathlib import Path

import matplotlib.pyplot as plt
import numpy as np
import pandas as pd
from sklearn.model_selection import train_test_split

from orvex.binning import (Scorecard, SupervisedBinner, plot_ks, plot_points, plot_roc,
                           score_performance, score_stability)

try:
    HERE = Path(__file__).resolve().parent
except NameError:  # the gallery runs the script in its own folder, without a __file__
    HERE = Path.cwd()
applicants = pd.read_csv(HERE / "data" / "german_credit.csv.gz")
bad = (applicants.pop("creditability") == "bad").astype(int)
X_train, X_test, y_train, y_test = train_test_split(
    applicants, bad, test_size=0.3, stratify=bad, random_state=0)
print(f"{len(X_train)} applicants to fit, {len(X_test)} to test; bad rate {bad.mean():.1%}")

# %%
# The scorecard: bins whose bad rate rises, falls or turns once, whichever fits a column best
# (``monotonic_trend="auto"``), a logistic regression on WoE, points rounded to whole numbers.
# The scorecard warns where a column's points go against the trend its bins were made to have:
# the model's coefficient then contradicts the bins.
card = Scorecard(SupervisedBinner(max_n_bins=6, monotonic_trend="auto"), rounding=True)
with warnings.catch_warnings(record=True) as caught:
    warnings.simplefilter("always")
    card.fit(X_train, y_train)
for warning in caught:
    print(textwrap.fill(f"warning: {warning.message}", 90))
table = card.table()
table["bin"] = table["bin"].str.slice(0, 40)
print(table[["column", "bin", "points"]].head(9).to_string(index=False))

# %%
# The points table as a picture: a column's best bin in green, its worst in red. The gap between
# them is the most that column can move an applicant's score.
plot_points(card, columns=["status_of_existing_checking_account", "duration_in_month",
                           "credit_history", "savings_account_and_bonds", "age_in_years"])
plt.show()

# %%
# Performance on the held-out applicants: a higher score means a safer applicant.
test_scores = card.score(X_test)
performance = score_performance(y_test, test_scores)
print(f"test Gini {performance.gini:.3f}, KS {performance.ks:.3f} at score "
      f"{performance.ks_score:.0f}")
fig, (left, right) = plt.subplots(1, 2, figsize=(11, 5))
plot_roc(y_test, test_scores, ax=left)
plot_ks(y_test, test_scores, ax=right)
plt.show()

# %%
# Stability: the population stability index of the score between the fitting and the test
# applicants (below 0.1 is stable).
print(score_stability(card, X_train, X_test)[["bin", "expected_share", "actual_share", "psi"]]
      .to_string(index=False))

# %%
# Deployment: the score as one SQL expression, computed here by SQLite on the test table. Its
# scores equal Python's on every row.
sql = card.to_sql("sqlite")
with sqlite3.connect(":memory:") as database:
    X_test.to_sql("applicants", database, index=False)
    in_database = np.array([row[0] for row in database.execute(
        f"SELECT {sql} AS score FROM applicants")])
print(f"{len(in_database)} rows scored in SQLite; equal to score(X): "
      f"{bool(np.array_equal(in_database, test_scores))}")
print(sql[:300] + " ...")
