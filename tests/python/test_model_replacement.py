"""fit and prune replace a fitted model in one step: a prediction on another thread meanwhile
gets the old model's answer or the new one's, never a mix of both or an error."""

import pickle
import sys
import threading

import numpy as np
import pytest
from sklearn.datasets import load_breast_cancer

import orvex
from orvex import OrvexTreeClassifier, export_graphviz, prune


def predict_while(write, predict, answers, rounds):
    """Runs `write` `rounds` times while another thread predicts; returns the readings that
    are none of `answers` (or the errors raised) and the number of readings."""
    wrong, readings, done = [], [], threading.Event()

    def read():
        while not done.is_set():
            try:
                got = predict()
            except Exception as error:  # an error is a wrong reading too
                wrong.append(error)
                continue
            readings.append(1)
            if not any(np.array_equal(got, answer) for answer in answers):
                wrong.append(got)

    reader = threading.Thread(target=read)
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-5)  # threads take turns often, so a half-made model would be seen
    reader.start()
    try:
        for round_ in range(rounds):
            write(round_)
    finally:
        done.set()
        reader.join()
        sys.setswitchinterval(interval)
    return wrong, len(readings)


@pytest.fixture(scope="module")
def cancer():
    X, y = load_breast_cancer(return_X_y=True)
    return X.astype(np.float32), y


READERS = {
    "predict": lambda model, X: model.predict(X),
    # The picture names classes by classes_: a refit must not pair them with the other tree.
    "export_graphviz": lambda model, X: np.array(export_graphviz(model)),
}


@pytest.mark.parametrize("reader", READERS.values(), ids=READERS.keys())
def test_refit_on_other_labels_is_seen_whole(cancer, reader):
    X, y = cancer
    label_sets = [np.where(y == 1, "benign", "malignant"), np.where(X[:, 0] > 14, 10, 20)]
    settings = dict(max_depth=3, n_restarts=0, search="greedy")
    answers = [reader(OrvexTreeClassifier(**settings).fit(X, labels), X)
               for labels in label_sets]
    model = OrvexTreeClassifier(**settings).fit(X, label_sets[0])
    wrong, readings = predict_while(lambda round_: model.fit(X, label_sets[round_ % 2]),
                                    lambda: reader(model, X), answers, rounds=40)
    assert readings > 0 and wrong == []


@pytest.mark.parametrize("native", [False, True], ids=["estimator", "native tree"])
def test_prune_is_seen_whole(cancer, native):
    X, y = cancer
    model = OrvexTreeClassifier(max_depth=6, max_branches=4, penalty=0.002,
                                n_restarts=0).fit(X, y)
    target = model.tree_ if native else model
    answer = target.predict(X)
    wrong, readings = predict_while(lambda _: prune(target), lambda: target.predict(X),
                                    [answer], rounds=100)
    assert readings > 0 and wrong == []


@pytest.mark.parametrize("native", [False, True], ids=["estimator", "native tree"])
def test_refine_is_seen_whole(native):
    rng = np.random.default_rng(0)
    X = rng.normal(size=(20000, 4)).astype(np.float32)
    y = (X[:, 0] * X[:, 1] + rng.normal(scale=0.3, size=20000) > 0).astype(int)
    model = OrvexTreeClassifier(max_depth=5, n_sweeps=0, n_restarts=0).fit(X, y)
    target = model.tree_ if native else model
    before = target.predict(X)
    after = orvex.refine(pickle.loads(pickle.dumps(target)), X, y, n_sweeps=1).predict(X)
    assert not np.array_equal(before, after)  # otherwise the readers could not tell
    wrong, readings = predict_while(lambda _: orvex.refine(target, X, y, n_sweeps=1),
                                    lambda: target.predict(X), [before, after], rounds=1)
    assert readings > 0 and wrong == []
    assert np.array_equal(target.predict(X), after)
