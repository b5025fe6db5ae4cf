"""A fitted tree holds memory in proportion to its nodes, not to the samples that
reached each node: a chain-shaped tree (alternating labels, two branches per node) has about n/2
inner nodes, each of which once kept the indices of every sample it routed, O(n^2) in all.

Measured as resident memory in a child process; skipped under AddressSanitizer, which keeps freed
memory in quarantine."""

import json
import pathlib
import subprocess
import sys

import pytest

pytestmark = pytest.mark.skipif(
    "libasan" in pathlib.Path("/proc/self/maps").read_text(),
    reason="AddressSanitizer changes memory behaviour",
)

CHILD = r"""
import gc, json, pathlib, sys
import numpy as np
import OrvexTrees

def resident_mib():
    for line in pathlib.Path("/proc/self/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1]) / 1024

n = int(sys.argv[1])
X = np.arange(n, dtype=np.float32).reshape(-1, 1)
y = (np.arange(n) % 2).astype(np.uint64)
before = resident_mib()
tree = OrvexTrees.ClassificationOrvexTree(max_branches=2).fit(X, y)
gc.collect()
print(json.dumps({"nodes": tree.node_count, "held_mib": resident_mib() - before}))
"""


def test_a_chain_tree_holds_memory_in_proportion_to_its_nodes():
    n = 6000  # per-node sample lists would hold n^2 / 2 * 8 bytes, over 140 MiB
    result = subprocess.run(
        [sys.executable, "-c", CHILD, str(n)], capture_output=True, text=True, check=True
    )
    report = json.loads(result.stdout)
    assert report["nodes"] >= n - 1  # the chain: every split peels off one sample
    assert report["held_mib"] < 24, report  # about 8 MiB: some 700 bytes a node
