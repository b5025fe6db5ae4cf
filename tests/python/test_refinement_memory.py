"""Memory of refining a wide node: a root with a child for every few samples, whose care samples
are each taught every child that predicts their label (classification) or every child but the
worst (regression).

Each case runs in a fresh interpreter on one refinement thread. The first four bound the sweep's
extra peak: candidate training gathers one feature's values at the care set's columns at a time,
where a copy of every feature's values at every column, which a sweep once made per node, took
four times the first bound; the leaves predicting one class are taught as one column per
sample, where a column per correct child took 1.2 GiB at 5,000 rows; and a regression root's
leaves that are targets of the same samples share a column and its rewards are computed where
they are read, where a reward per (sample, child) and a column per target child did not fit in
4 GiB at 5,000 rows (it runs under a cap, so that such a sweep ends in MemoryError); and a root
whose present routing no candidate can beat trains none. The last
refines under an address-space cap that leaves room for next to nothing: it raises MemoryError,
and the interpreter and the tree stay usable.
Skipped under AddressSanitizer, whose shadow memory swamps the figures and the cap."""

import os
import pathlib
import subprocess
import sys
import textwrap

import pytest

from process_memory import KIB_SOURCE

pytestmark = pytest.mark.skipif(
    "libasan" in pathlib.Path("/proc/self/maps").read_text(),
    reason="AddressSanitizer changes memory behaviour",
)

SETUP = KIB_SOURCE + textwrap.dedent("""
    import pathlib, resource
    import numpy as np
    from sklearn.datasets import make_classification, make_regression
    import OrvexTrees, Rebranch

    def wide(n, features, max_depth=1):
        X, y = make_classification(n, features, flip_y=0.1, random_state=0)
        X, y = X.astype(np.float32), y.astype(np.uint64)
        tree = OrvexTrees.ClassificationOrvexTree("gini", max_branches=None, max_depth=max_depth)
        return tree.fit(X, y), X, y

    def wide_regression(n):
        X, y = make_regression(n, 20, noise=10.0, random_state=0)
        X, y = X.astype(np.float32), y.astype(np.float32)
        tree = OrvexTrees.RegressionOrvexTree("squared_error", max_branches=None).fit(X, y)
        assert len(tree.nodes[tree.root]["children"]) > n // 3
        return tree, X, y

    def cap_at(extra_mib):
        room = (kib("VmSize") + extra_mib * 1024) * 1024
        resource.setrlimit(resource.RLIMIT_AS, (room, resource.RLIM_INFINITY))

    def peak_mib_of_one_sweep(tree, X, y):
        pathlib.Path("/proc/self/clear_refs").write_text("5")
        before = kib("VmRSS")
        Rebranch.Rebranch(tree, X, y, n_runs=1)
        return (kib("VmHWM") - before) / 1024
""")

# 500 samples x 100 features: about 240 children, half of them correct for each sample.
BOUNDED_PEAK = SETUP + textwrap.dedent("""
    tree, X, y = wide(500, 100)
    assert len(tree.nodes[tree.root]["children"]) > 200
    print(peak_mib_of_one_sweep(tree, X, y))
""")

# 5000 samples x 20 features, grown without a depth limit: about 2,400 leaves under the root.
WIDE_ROOT_PEAK = SETUP + textwrap.dedent("""
    tree, X, y = wide(5000, 20, max_depth=None)
    assert len(tree.nodes[tree.root]["children"]) > 2000
    print(peak_mib_of_one_sweep(tree, X, y))
""")

# 5000 samples, a leaf for about every one under the root, under a cap of 512 MiB beyond what the
# interpreter has mapped.
WIDE_REGRESSION_PEAK = SETUP + textwrap.dedent("""
    tree, X, y = wide_regression(5000)
    cap_at(512)
    print(peak_mib_of_one_sweep(tree, X, y))
""")

# 10^5 samples of a noisy interaction, grown without limits: a root of about 32,000 children, a
# few hundred of them with subtrees, each its own group, so the root's care samples are taught
# some 5.7 million columns (420 MiB for one training); its present routing already sends every
# care sample to a correct child, so no candidate can win and none is trained.
WIDE_SETTLED_PEAK = SETUP + textwrap.dedent("""
    rng = np.random.default_rng(7)
    X = rng.normal(size=(100_000, 20)).astype(np.float32)
    y = (X[:, 0] + X[:, 1] * X[:, 2] + rng.normal(scale=0.5, size=len(X)) > 0).astype(np.uint64)
    tree = OrvexTrees.ClassificationOrvexTree("gini", max_branches=None).fit(X, y)
    assert len(tree.nodes[tree.root]["children"]) > 30_000
    print(peak_mib_of_one_sweep(tree, X, y))
""")

# Room for 1 MiB beyond what the interpreter has mapped: the care set and training of a wide
# regression root of 20,000 samples take tens of MiB.
CAPPED = SETUP + textwrap.dedent("""
    tree, X, y = wide_regression(20000)
    expected = tree.predict(X)
    small, Xs, ys = wide(300, 5)
    cap_at(1)
    try:
        Rebranch.Rebranch(tree, X, y, n_runs=1)
        print("refined")
    except MemoryError:
        print("MemoryError")
    resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
    Rebranch.Rebranch(small, Xs, ys, n_runs=1)
    print(np.array_equal(tree.predict(X), expected))
""")


def run_child(script):
    env = {**os.environ, "REBRANCH_THREADS": "1"}
    done = subprocess.run([sys.executable, "-c", script], timeout=300, capture_output=True,
                          text=True, env=env)
    assert done.returncode == 0, done.stderr[-2000:]
    return done.stdout.split()


@pytest.mark.parametrize("script, bound_mib",
                         [(BOUNDED_PEAK, 16), (WIDE_ROOT_PEAK, 64), (WIDE_REGRESSION_PEAK, 64),
                          (WIDE_SETTLED_PEAK, 256)],
                         ids=["many-features", "thousands-of-leaves", "regression-leaves",
                              "settled-root"])
def test_wide_refinement_peak_stays_within_a_bound(script, bound_mib):
    (peak_mib,) = run_child(script)
    assert float(peak_mib) < bound_mib


def test_refinement_beyond_its_memory_raises_memory_error_and_leaves_the_tree_usable():
    assert run_child(CAPPED) == ["MemoryError", "True"]
