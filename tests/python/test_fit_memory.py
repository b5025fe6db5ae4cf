"""Peak memory of fit: besides every feature's sample order (4 bytes a sample and feature, 1.0 x X
of float32), growth holds the node's values of one feature at a time, never a copy of all the features of a
node, and of a node's features only one discretizer at a time, so the extra peak stays within a
small multiple of X even when a node splits into bins of a few samples each.

Each fit runs in a fresh interpreter, which resets its high-water mark once the data is made.
Skipped under AddressSanitizer, whose shadow memory and quarantine swamp the figure."""

import json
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

CHILD = KIB_SOURCE + textwrap.dedent("""
    import json, pathlib, sys
    import numpy as np
    import OrvexTrees

    case = json.loads(sys.argv[1])
    rng = np.random.default_rng(3)
    X = rng.normal(size=(case["samples"], case["features"])).astype(np.float32)
    noise = rng.normal(scale=case["label_noise"], size=case["samples"])
    y = (X[:, 7] + noise > 0).astype(np.float32)
    tree = getattr(OrvexTrees, case["kind"])(case["criterion"], **case["settings"])
    pathlib.Path("/proc/self/clear_refs").write_text("5")
    before = kib("VmRSS")
    tree.fit(X, y)
    print(kib("VmHWM") - before, X.nbytes // 1024)
""")

WIDE_FEW_BINS = {"samples": 50_000, "features": 100, "label_noise": 0.0,
                 "settings": {"max_depth": 2, "max_branches": 2}}
# Noisy labels and unlimited bins: every feature's discretizer at the root grows a leaf for every
# few samples, and the root gets as many children.
NOISY_MANY_BINS = {"samples": 50_000, "features": 20, "label_noise": 0.5,
                   "settings": {"max_depth": 1}}
NOISY_MANY_BINS_DEEP = {**NOISY_MANY_BINS, "settings": {"max_depth": None}}


@pytest.mark.parametrize("kind, criterion, case, bound", [
    # About 1.25 x X: the orders, and the root's rows of one feature at a time; a copy of the
    # root's columns would add a whole X.
    ("ClassificationOrvexTree", "gini", WIDE_FEW_BINS, 1.4),
    ("RegressionOrvexTree", "squared_error", WIDE_FEW_BINS, 1.4),
    # About 2.7 x X: the orders, one feature's training at the root, whose bins are made once its
    # splitter is gone, then the root's bins and children (one for every two or three samples)
    # in the model. Training and bins at once took 1.5 x X more; keeping the best discretizer
    # beside the next one's training, with its grown tree in a map, took about 7 x X more, and
    # with its bins alone about 0.7 x X more.
    ("ClassificationOrvexTree", "gini", NOISY_MANY_BINS, 3.0),
    ("ClassificationOrvexTree", "gini", NOISY_MANY_BINS_DEEP, 3.0),
])
def test_fit_peak_stays_within_its_multiple_of_x(kind, criterion, case, bound):
    argument = json.dumps({"kind": kind, "criterion": criterion, **case})
    out = subprocess.run([sys.executable, "-c", CHILD, argument], check=True,
                         capture_output=True, text=True)
    extra_kib, x_kib = map(int, out.stdout.split())
    assert extra_kib < bound * x_kib, f"fit added {extra_kib} KiB on top of X ({x_kib} KiB)"
