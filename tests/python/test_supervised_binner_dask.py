"""SupervisedBinner trains its columns on a Dask cluster through joblib's Dask backend."""

import numpy as np
import pytest
from joblib import parallel_config

from orvex.binning import SupervisedBinner

distributed = pytest.importorskip("distributed")


@pytest.fixture
def dask_client():
    """A one-worker in-process cluster, closed even when the test fails."""
    with distributed.LocalCluster(
        n_workers=1, threads_per_worker=2, processes=False, dashboard_address=None
    ) as cluster, distributed.Client(cluster) as client:
        yield client


def test_fit_on_a_dask_cluster_gives_the_serial_bins(dask_client):
    rng = np.random.default_rng(0)
    X = rng.normal(size=(3000, 6))
    y = (X @ rng.normal(size=6) + rng.logistic(size=3000) > 0).astype(int)
    serial = SupervisedBinner(max_n_bins=8).fit(X, y)
    with distributed.get_task_stream(client=dask_client) as tasks, parallel_config(backend="dask"):
        on_cluster = SupervisedBinner(max_n_bins=8, n_jobs=2).fit(X, y)
    for name, edges in serial.bin_edges_.items():
        np.testing.assert_array_equal(on_cluster.bin_edges_[name], edges)
    assert len(tasks.data) >= 2  # one batch of columns per worker slot ran on the cluster
