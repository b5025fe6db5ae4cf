"""A forest trains its trees on a Dask cluster's worker processes through joblib's Dask
backend, and is the forest trained locally."""

import json
import os
import subprocess
import sys
import textwrap

import pytest

pytest.importorskip("distributed")

# Worker processes start by importing the main module, so the cluster runs in a script of its
# own under a main guard rather than inside pytest.
SCRIPT = textwrap.dedent("""
    import json
    import os

    import distributed
    import numpy as np
    from joblib import parallel_backend
    from sklearn.datasets import load_breast_cancer, load_diabetes

    from orvex import OrvexForestClassifier, OrvexForestRegressor, forest_to_json


    def trees(forest):
        return json.loads(forest_to_json(forest))["trees"]


    def compare(Forest, X, y, output, client):
        settings = dict(n_estimators=8, max_depth=3, random_state=4, oob_score=True)
        local = Forest(**settings, n_jobs=1).fit(X, y)
        with distributed.get_task_stream(client=client) as stream, parallel_backend("dask"):
            remote = Forest(**settings, n_jobs=2).fit(X, y)
        return {
            "same_trees": trees(remote) == trees(local),
            "same_output": bool(np.array_equal(output(remote, X), output(local, X))),
            "same_oob": remote.oob_score_ == local.oob_score_,
            "workers": sorted({task["worker"] for task in stream.data}),
        }


    if __name__ == "__main__":
        with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                      dashboard_address=None) as cluster, \\
                distributed.Client(cluster) as client:
            X, y = load_breast_cancer(return_X_y=True)
            Xr, yr = load_diabetes(return_X_y=True)
            print(json.dumps({
                "classifier": compare(OrvexForestClassifier, X, y,
                                      lambda f, X: f.predict_proba(X), client),
                "regressor": compare(OrvexForestRegressor, Xr, yr,
                                     lambda f, X: f.predict(X), client),
                "worker_pids": sorted(client.run(os.getpid).values()),
                "main_pid": os.getpid(),
            }))
""")


def _cluster_env():
    """This process's environment, with the leak check off under the sanitizers: the script and
    the cluster's workers end while threads of Dask's are still running, and what those threads
    hold when the process ends is not a leak."""
    env = dict(os.environ)
    if "ASAN_OPTIONS" in env:
        env["ASAN_OPTIONS"] += ":detect_leaks=0"
    return env


@pytest.fixture(scope="module")
def cluster_run(tmp_path_factory):
    script = tmp_path_factory.mktemp("dask") / "forest_on_cluster.py"
    script.write_text(SCRIPT)
    done = subprocess.run([sys.executable, str(script)], capture_output=True, text=True,
                          timeout=300, check=False, env=_cluster_env())
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout.strip().splitlines()[-1])


@pytest.mark.parametrize("task", ["classifier", "regressor"])
def test_the_cluster_trains_the_local_forest(cluster_run, task):
    result = cluster_run[task]
    assert result["same_trees"] and result["same_output"] and result["same_oob"]
    assert len(result["workers"]) == 2  # both worker processes fitted trees


def test_the_trees_ran_in_other_processes(cluster_run):
    pids = cluster_run["worker_pids"]
    assert len(set(pids)) == 2 and cluster_run["main_pid"] not in pids
