"""A C++ exception of each native module reaches Python as its own type and message, whichever
module was imported first. pybind11's shared translator belongs to the module imported first; in
a wheel each module links its own C++ runtime, whose exception classes another module's handlers
do not recognise, so each module must translate its own exceptions.

Each case runs in a child process that imports the other two modules before the one it calls."""

import subprocess
import sys

import pytest

SETUP = """
import numpy as np
rng = np.random.default_rng(0)
X = rng.normal(size=(60, 3)).astype(np.float32)
y = (X[:, 0] > 0).astype(np.uint64)
def tree():
    return OrvexTrees.ClassificationOrvexTree(max_depth=2).fit(X, y)
"""

CASES = {
    "Discretizers": ("Discretizers.UnivariateClassificationDiscretizer('gini').getBinPredictions()",
                     "RuntimeError", "without first training it"),
    "OrvexTrees": ("tree().predict(X[:, :1])",
                   "ValueError", "X has 1 features but the tree was fitted on 3"),
    "Rebranch": ("Rebranch.Rebranch(tree(), X, y + 3)",
                 "ValueError", "is not below numClasses"),
}


@pytest.mark.parametrize("module", sorted(CASES))
def test_error_keeps_its_type_when_another_module_was_imported_first(module):
    call, expected_type, expected_message = CASES[module]
    others = [name for name in sorted(CASES) if name != module]
    child = "\n".join([f"import {name}" for name in others] + [f"import {module}", SETUP,
        "try:",
        f"    {call}",
        "except Exception as error:",
        "    print(type(error).__name__, error)",
    ])
    result = subprocess.run([sys.executable, "-c", child], capture_output=True, text=True,
                            timeout=120, check=True)
    assert result.stdout.startswith(expected_type + " "), result.stdout
    assert expected_message in result.stdout
