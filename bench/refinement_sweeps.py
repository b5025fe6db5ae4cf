"""Test score and fit time of OrvexTreeClassifier / OrvexTreeRegressor against the number of
Rebranch sweeps, on the data sets scikit-learn ships; the figures behind the default n_sweeps.

    python bench/refinement_sweeps.py
"""

import time

import numpy as np
from sklearn.datasets import load_breast_cancer, load_diabetes, load_digits, load_wine
from sklearn.model_selection import train_test_split

from orvex import OrvexTreeClassifier, OrvexTreeRegressor

SWEEPS = (0, 1, 2, 3, 5, 10, 20)
SPLITS = 5
CASES = [
    ("breast cancer", load_breast_cancer, OrvexTreeClassifier),
    ("wine", load_wine, OrvexTreeClassifier),
    ("digits", load_digits, OrvexTreeClassifier),
    ("diabetes", load_diabetes, OrvexTreeRegressor),
]


def scores_and_seconds(data, Estimator, n_sweeps):
    X, y = data(return_X_y=True)
    scores, seconds = [], 0.0
    for seed in range(SPLITS):
        X_train, X_test, y_train, y_test = train_test_split(X, y, random_state=seed)
        model = Estimator(max_depth=4, max_branches=3, min_samples_leaf=5, n_sweeps=n_sweeps)
        start = time.perf_counter()
        model.fit(X_train, y_train)
        seconds += time.perf_counter() - start
        scores.append(model.score(X_test, y_test))
    return np.mean(scores), seconds / SPLITS


def main():
    print("data set       " + "".join(f"{s:>14}" for s in SWEEPS))
    for name, data, Estimator in CASES:
        cells = [scores_and_seconds(data, Estimator, s) for s in SWEEPS]
        print(f"{name:<15}" + "".join(f"{score:8.3f} {ms * 1000:4.0f}ms" for score, ms in cells))


if __name__ == "__main__":
    main()
