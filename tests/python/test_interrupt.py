"""Ctrl-C ends a long fit, Train or Rebranch with KeyboardInterrupt soon after the signal, not when
the call would have finished. fit and Train leave the object as it was before the call; Rebranch
leaves the tree with the changes made so far, its leaves refit to them, and usable.

Each call runs in a child process that receives a real SIGINT."""

import json
import pathlib
import signal
import subprocess
import sys
import time

import pytest

CHILD = r"""
import json, signal, sys, time
import numpy as np
import Discretizers, OrvexTrees, Rebranch

# A suite started in the background inherits an ignored SIGINT, and Python then installs no
# handler of its own: restore the interactive one, which is what a user at a terminal has.
signal.signal(signal.SIGINT, signal.default_int_handler)

kind = sys.argv[1]
rng = np.random.default_rng(0)

def discretizer_outputs(d):
    return [d.numLeaves, d.transform(probe).tolist(), d.getBinPredictions().tolist(),
            d.getLeafNodeWeights()]

if kind.startswith("fit"):
    n, width = 400000, 8
    X = rng.normal(size=(n, width)).astype(np.float32)
    y = rng.integers(0, 3, n).astype(np.uint64)  # noise: the tree grows until leaves are pure
    target = OrvexTrees.ClassificationOrvexTree().fit(X[:300], y[:300])
    state = lambda: target.to_dict()
    threads = 3 if kind == "fit on threads" else 1
    call = lambda: target.fit(X, y, n_threads=threads)
elif kind == "Train":
    n = 1000000
    X = rng.normal(size=(n, 1)).astype(np.float32)
    y = rng.integers(0, 3, n).astype(np.uint64)
    probe = X[:50]
    target = Discretizers.UnivariateClassificationDiscretizer("gini")
    target.Train(X[:300], np.array([0]), y[:300], 3)
    state = lambda: discretizer_outputs(target)
    call = lambda: target.Train(X, np.array([0]), y, 3)
else:
    n, width = 120000, 12
    X = rng.normal(size=(n, width)).astype(np.float32)
    y = ((X[:, 0] + rng.normal(size=n)) > 0).astype(np.uint64)
    target = OrvexTrees.ClassificationOrvexTree(max_depth=8, max_branches=3).fit(X, y)
    # Labels of noise: sweeps keep finding routings to change, where labels the tree already
    # fits let them converge within a second.
    y = rng.integers(0, 2, n).astype(np.uint64)
    state = lambda: None
    call = lambda: Rebranch.Rebranch(target, X, y, n_runs=100)

before = state()
print("ready", flush=True)
started = time.monotonic()
try:
    call()
    print(json.dumps({"interrupted": False, "seconds": time.monotonic() - started}), flush=True)
    sys.exit(0)
except KeyboardInterrupt:
    caught = time.monotonic()
report = {"interrupted": True, "caught": caught, "unchanged": state() == before}
if kind == "Rebranch":
    leaves = target.apply(X)
    nodes = target.nodes
    # bincount refuses uint64 labels before NumPy 2.2.4 (no safe cast to its int64).
    report["leaves_refit"] = all(
        np.allclose(nodes[leaf]["class_weights"],
                    np.bincount(y[leaves == leaf].astype(np.int64), minlength=2))
        for leaf in np.unique(leaves))
    report["usable"] = target.predict(X).shape == (n,)
print(json.dumps(report), flush=True)
"""

# Generous: a loaded machine; the checks come several times a second. Only the calling thread's
# checks run, so with threads it may first wait for a worker's training task, which under
# AddressSanitizer, on two busy cores, takes seconds of its own.
UNDER_ASAN = "libasan" in pathlib.Path("/proc/self/maps").read_text()
SECONDS_TO_STOP = 10.0 if UNDER_ASAN else 5.0


@pytest.mark.parametrize("kind", ["fit", "fit on threads", "Train", "Rebranch"])
def test_ctrl_c_ends_a_long_call_soon(kind):
    with subprocess.Popen(
        [sys.executable, "-c", CHILD, kind], stdout=subprocess.PIPE, text=True
    ) as child:
        try:
            assert child.stdout.readline().strip() == "ready"
            time.sleep(1.0)  # well inside the call
            sent = time.monotonic()
            child.send_signal(signal.SIGINT)
            report = json.loads(child.stdout.readline())
            assert child.wait(timeout=60) == 0
        finally:
            child.kill()
    assert report["interrupted"], f"the call finished after {report['seconds']:.1f} s: lengthen it"
    assert report["caught"] - sent < SECONDS_TO_STOP
    assert report["unchanged"]
    if kind == "Rebranch":
        assert report["leaves_refit"] and report["usable"]
