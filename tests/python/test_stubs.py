"""Types: the committed stubs of the native modules are current and installed beside them, and
the orvex package checks under mypy --strict against them."""

import importlib
import subprocess
import sys
from pathlib import Path

import pytest
from subprocess_env import uninstrumented_env

ROOT = Path(__file__).resolve().parents[2]
STUBS = ROOT / "stubs"
MODULES = ("Discretizers", "OrvexTrees", "Rebranch")


def test_committed_stubs_match_the_modules(tmp_path):
    subprocess.run([sys.executable, str(STUBS / "generate.py"), str(tmp_path)], check=True)
    for module in MODULES:
        stub = f"{module}.pyi"
        assert (tmp_path / stub).read_text() == (STUBS / stub).read_text(), (
            f"{stub} is out of date: run python stubs/generate.py"
        )


@pytest.mark.parametrize("module", MODULES)
def test_stubs_are_installed_beside_the_modules(module):
    location = Path(importlib.import_module(module).__file__)
    if "site-packages" not in location.parts:
        pytest.skip(f"{module} is loaded from a build folder, not from an installation")
    assert location.with_name(f"{module}.pyi").is_file()


def test_package_checks_strictly():
    # pyproject.toml holds the settings: strict, the stubs folder, the orvex package.
    result = subprocess.run([sys.executable, "-m", "mypy"], cwd=ROOT, capture_output=True,
                            text=True, env=uninstrumented_env())
    assert result.returncode == 0, result.stdout
