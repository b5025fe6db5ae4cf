"""The interpreter exits normally while another thread refines, and a refinement that cannot
start its worker threads runs on the calling thread with the same result.

Each case runs in a child process: the first must exit on its own with status 0 (it died of
SIGABRT when the refining thread was ended as it took the interpreter lock back), the second
under an address-space limit that leaves room for only a few thread stacks."""

import os
import pathlib
import subprocess
import sys
import textwrap

import pytest

UNDER_ASAN = "libasan" in pathlib.Path("/proc/self/maps").read_text()

SETUP = textwrap.dedent("""
    import sys, threading, time
    import numpy as np
    from sklearn.datasets import make_classification
    from OrvexTrees import ClassificationOrvexTree
    from Rebranch import Rebranch

    X, y = make_classification(4000, 20, flip_y=0.2, random_state=0)
    X = np.ascontiguousarray(X, dtype=np.float32)
    labels = y.astype(np.uint64)

    def grown():
        return ClassificationOrvexTree(max_depth=8, max_branches=3).fit(X, y)
""")

EXIT_WHILE_REFINING = SETUP + textwrap.dedent("""
    tree = grown()
    threads = int(sys.argv[2])
    refine = {
        "native": lambda: Rebranch(tree, X, labels, n_runs=10**6),
        "method": lambda: tree.refine(X, labels, n_runs=10**6, n_threads=threads),
        "estimator": lambda: __import__("orvex").OrvexTreeClassifier(
            max_depth=8, max_branches=3, n_sweeps=10**6, n_jobs=threads).fit(X, y),
    }[sys.argv[1]]
    threading.Thread(target=refine, daemon=True).start()
    if sys.argv[1] != "estimator":
        while True:  # until the tree is busy: the sweeps have begun
            try:
                tree.nodes
                time.sleep(0.01)
            except RuntimeError:
                break
    else:
        time.sleep(1.0)
    print("exiting", flush=True)
""")

WITHOUT_WORKER_THREADS = SETUP + textwrap.dedent("""
    import resource
    alone = grown()
    Rebranch(alone, X, labels, n_runs=3)
    resource.setrlimit(resource.RLIMIT_AS, (2 * 1024**3, resource.RLIM_INFINITY))
    crowded = grown()
    Rebranch(crowded, X, labels, n_runs=3)
    print(crowded.to_dict() == alone.to_dict())
""")


@pytest.mark.parametrize("threads", ["1", "3"])
@pytest.mark.parametrize("caller", ["native", "method", "estimator"])
def test_interpreter_exits_while_a_daemon_thread_refines(caller, threads):
    done = subprocess.run([sys.executable, "-c", EXIT_WHILE_REFINING, caller, threads],
                          timeout=300, capture_output=True, text=True, env=_child_env(threads))
    assert done.returncode == 0, done.stderr[-2000:]
    assert done.stdout.strip() == "exiting"


@pytest.mark.skipif(UNDER_ASAN, reason="AddressSanitizer maps more than the address-space cap")
def test_refinement_without_its_worker_threads_matches_one_thread():
    done = subprocess.run([sys.executable, "-c", WITHOUT_WORKER_THREADS], timeout=300,
                          capture_output=True, text=True, env=_child_env("5000"))
    assert done.returncode == 0, done.stderr[-2000:]
    assert done.stdout.strip() == "True"


def _child_env(threads):
    """This process's environment with Rebranch's thread count. Under the sanitizers the
    leak check is off: what a daemon thread holds when the process ends is not a leak."""
    env = {**os.environ, "REBRANCH_THREADS": threads}
    if "ASAN_OPTIONS" in env:
        env["ASAN_OPTIONS"] += ":detect_leaks=0"
    return env
