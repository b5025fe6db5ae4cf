"""The suite tests the installed package: orvex and the native modules are imported from the
files the installation recorded, never from the source tree, and the version the package reports
is the one the project declares."""

import importlib
import importlib.metadata
import os
import tomllib
from pathlib import Path

import orvex
import pytest
from source_tree import HAS_SOURCE_TREE, ROOT, needs_source_tree

NATIVE_MODULES = ("Discretizers", "OrvexTrees", "Rebranch")


def recorded_file(prefix):
    """The installed file whose recorded path starts with prefix (the module's name)."""
    distribution = importlib.metadata.distribution("orvex")
    matches = [file for file in distribution.files
               if str(file).startswith(prefix) and not str(file).endswith((".pyc", ".pyi"))]
    assert len(matches) == 1, matches
    return Path(distribution.locate_file(matches[0])).resolve()


def test_orvex_is_the_installed_copy():
    location = Path(orvex.__file__).resolve()
    assert location == recorded_file("orvex/__init__.py")
    if HAS_SOURCE_TREE:
        assert not location.is_relative_to(ROOT / "python")


@pytest.mark.parametrize("name", NATIVE_MODULES)
def test_native_modules_are_the_installed_copies(name):
    location = Path(importlib.import_module(name).__file__).resolve()
    build_folders = [Path(entry).resolve() for entry in
                     os.environ.get("PYTHONPATH", "").split(os.pathsep) if entry]
    if location.parent in build_folders:
        pytest.skip(f"{name} is loaded on purpose from the build folder {location.parent}")
    assert location == recorded_file(f"{name}.")


def test_version_is_the_installed_one():
    assert orvex.__version__ == importlib.metadata.version("orvex")


@needs_source_tree
def test_version_is_the_declared_one():
    declared = tomllib.loads((ROOT / "pyproject.toml").read_text())["project"]["version"]
    assert orvex.__version__ == declared
