"""Peak memory of fit: growth holds the node's values of one feature at a time, never a copy of all
the features of a node, so on a wide X the extra peak stays well below two copies of X.

Each fit runs in a fresh interpreter, which resets its high-water mark once the data is made.
Skipped under AddressSanitizer, whose shadow memory and quarantine swamp the figure."""

import pathlib
import subprocess
import sys
import textwrap

import pytest

pytestmark = pytest.mark.skipif(
    "libasan" in pathlib.Path("/proc/self/maps").read_text(),
    reason="AddressSanitizer changes memory behaviour",
)

CHILD = textwrap.dedent("""
    import pathlib, sys
    import numpy as np
    import OrvexTrees

    def kib(field):
        for line in pathlib.Path("/proc/self/status").read_text().splitlines():
            if line.startswith(field + ":"):
                return int(line.split()[1])

    kind, criterion = sys.argv[1:]
    rng = np.random.default_rng(3)
    X = rng.normal(size=(50_000, 100)).astype(np.float32)
    y = (X[:, 7] > 0).astype(np.float32)
    cls = getattr(OrvexTrees, kind)
    tree = cls(criterion, max_depth=2, max_branches=2)
    pathlib.Path("/proc/self/clear_refs").write_text("5")
    before = kib("VmRSS")
    tree.fit(X, y)
    print(kib("VmHWM") - before, X.nbytes // 1024)
""")


@pytest.mark.parametrize("kind, criterion", [
    ("ClassificationOrvexTree", "gini"),
    ("RegressionOrvexTree", "squared_error"),
])
def test_fit_peak_stays_below_one_and_a_half_copies_of_x(kind, criterion):
    out = subprocess.run([sys.executable, "-c", CHILD, kind, criterion], check=True,
                         capture_output=True, text=True)
    extra_kib, x_kib = map(int, out.stdout.split())
    # One copy of X in the features x samples layout is the floor; a copy of the root's columns
    # would add a second one.
    assert extra_kib < 1.5 * x_kib, f"fit added {extra_kib} KiB on top of X ({x_kib} KiB)"
