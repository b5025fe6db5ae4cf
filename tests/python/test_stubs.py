"""Types: the committed stubs of the native modules are current and installed as stub packages,
the orvex package checks under mypy --strict against them, and so does a user's script that
imports the installed package from anywhere."""

import importlib.metadata
import subprocess
import sys
import textwrap

import numpy as np
import pytest
from source_tree import ROOT, needs_source_tree
from subprocess_env import uninstrumented_env

STUBS = ROOT / "stubs"
MODULES = ("Discretizers", "OrvexTrees", "Rebranch")

USER_SCRIPT = '''
from typing import Any

import numpy as np
import Discretizers
import OrvexTrees
import Rebranch
from orvex import OrvexTreeClassifier, SupervisedBinner

X = np.array([[1.0], [2.0], [3.0], [10.0]], dtype=np.float32)
y = np.array([0, 0, 1, 1], dtype=np.uint64)
d = Discretizers.UnivariateClassificationDiscretizer("gini")
d.Train(X, np.array([0]), y, numClasses=2)
# Type arguments named: NumPy's annotations default them only from NumPy 2.3 on.
bins: np.ndarray[Any, Any] = d.transform(X)
tree = OrvexTrees.ClassificationOrvexTree(max_depth=2)
tree.fit(X, y)
Rebranch.Rebranch(tree, X, y, n_runs=1)
model = OrvexTreeClassifier(max_depth=2).fit(X, y)
binner = SupervisedBinner(max_n_bins=2).fit(X, y)
'''


@needs_source_tree
def test_committed_stubs_match_the_modules(tmp_path):
    subprocess.run([sys.executable, str(STUBS / "generate.py"), str(tmp_path)], check=True)
    for module in MODULES:
        stub = f"{module}.pyi"
        assert (tmp_path / stub).read_text() == (STUBS / stub).read_text(), (
            f"{stub} is out of date: run python stubs/generate.py"
        )


@pytest.mark.parametrize("module", MODULES)
def test_stubs_are_installed_as_stub_packages(module):
    installed = {str(file) for file in importlib.metadata.files("orvex")}
    assert f"{module}-stubs/__init__.pyi" in installed


@needs_source_tree
@pytest.mark.skipif(np.lib.NumpyVersion(np.__version__) < "2.3.0",
                    reason="the package's annotations leave out ndarray's type arguments, which "
                           "NumPy's annotations default only from NumPy 2.3 on")
def test_package_checks_strictly():
    # pyproject.toml holds the settings: strict, the stubs folder, the orvex package.
    result = run_mypy([], cwd=ROOT)
    assert result.returncode == 0, result.stdout


@pytest.mark.parametrize("script, error", [
    (USER_SCRIPT, None),
    # A wrong argument type is caught, so the stubs are read, not replaced by Any.
    ("import Discretizers\nDiscretizers.UnivariateClassificationDiscretizer(3)\n",
     'Argument 1 to "UnivariateClassificationDiscretizer" has incompatible type "int"'),
])
def test_user_script_checks_against_the_installation(tmp_path, script, error):
    (tmp_path / "user_script.py").write_text(textwrap.dedent(script))
    result = run_mypy(["--strict", "--no-incremental", "user_script.py"], cwd=tmp_path)
    if error is None:
        assert result.returncode == 0, result.stdout
    else:
        assert result.returncode == 1 and error in result.stdout, result.stdout
        assert "import-not-found" not in result.stdout and "import-untyped" not in result.stdout


def run_mypy(arguments, cwd):
    return subprocess.run([sys.executable, "-m", "mypy", *arguments], cwd=cwd,
                          capture_output=True, text=True, env=uninstrumented_env())
