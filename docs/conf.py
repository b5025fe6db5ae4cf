"""Sphinx configuration of the orvex documentation site (`make docs`).

The site documents the installed package: `make docs` installs the checkout into the project's
environment first, so the API reference shows the modules as users import them.
"""

import doctest
import importlib
import inspect
import logging
from importlib.metadata import version as installed_version
from pathlib import Path

import matplotlib
from sphinx.util import logging as sphinx_logging

matplotlib.use("Agg")  # the gallery and the user guide draw without a display

sphinx_logger = sphinx_logging.getLogger(__name__)

project = "orvex"
author = "The orvex developers"
copyright = "The orvex developers"  # noqa: A001 (Sphinx's name)
release = installed_version("orvex")
version = release

extensions = [
    "sphinx.ext.autodoc",
    "sphinx.ext.autosummary",
    "sphinx.ext.doctest",
    "sphinx.ext.intersphinx",
    "numpydoc",
    "sphinx_copybutton",
    "sphinx_gallery.gen_gallery",
    "matplotlib.sphinxext.plot_directive",
]

templates_path = ["_templates"]
exclude_patterns = ["_build", "**/sg_execution_times.rst", "sg_execution_times.rst"]
root_doc = "index"
default_role = "py:obj"
nitpicky = False

# `make docs` also runs the doctest builder: every >>> example of the user guide and of the API
# pages runs, and its output is checked.
doctest_default_flags = (doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE
                         | doctest.DONT_ACCEPT_TRUE_FOR_1)
doctest_global_setup = 'import matplotlib\nmatplotlib.use("Agg")'

# The API reference: one generated page per public object (docs/api/index.rst lists them).
autosummary_generate = True
autodoc_typehints = "none"  # the numpydoc Parameters sections give the types

# numpydoc renders the sections; the completeness of the package's docstrings is checked by
# tests/python/test_docstrings.py, which fails on the object at fault.
numpydoc_show_class_members = False
numpydoc_class_members_toctree = False
# Types in Parameters and Attributes link to their projects; the words around them stay text.
numpydoc_xref_param_type = True
numpydoc_xref_aliases = {
    "ndarray": "numpy.ndarray",
    "array-like": ":term:`sklearn:array-like`",
    "array_like": ":term:`sklearn:array-like`",
    "DataFrame": "pandas.DataFrame",
    "Series": "pandas.Series",
    "Axes": "matplotlib.axes.Axes",
    "Bunch": "sklearn.utils.Bunch",
    "DecisionTreeClassifier": "sklearn.tree.DecisionTreeClassifier",
    "DecisionTreeRegressor": "sklearn.tree.DecisionTreeRegressor",
    "OrvexTreeClassifier": "orvex.OrvexTreeClassifier",
    "OrvexTreeRegressor": "orvex.OrvexTreeRegressor",
    "SupervisedBinner": "orvex.binning.SupervisedBinner",
    "Scorecard": "orvex.binning.Scorecard",
    "ScorecardPoints": "orvex.binning.ScorecardPoints",
    "ColumnBins": "orvex.binning.ColumnBins",
    "ColumnAnalysis": "orvex.binning.ColumnAnalysis",
    "ClassificationOrvexTree": "OrvexTrees.ClassificationOrvexTree",
    "RegressionOrvexTree": "OrvexTrees.RegressionOrvexTree",
}
# Words of a type that name no object ("of shape (n_samples,)", "native tree") stay text.
numpydoc_xref_ignore = "all"

# Inventories of the projects linked to. The links go to the projects' own sites; the inventories
# come from Debian's documentation packages (Makefile: APT_PACKAGES), because neither a developer
# machine nor CI reaches the internet.
intersphinx_mapping = {
    "python": ("https://docs.python.org/3/", "/usr/share/doc/python3/html/objects.inv"),
    "sklearn": ("https://scikit-learn.org/stable/",
                "/usr/share/doc/python-sklearn-doc/html/objects.inv"),
    "pandas": ("https://pandas.pydata.org/docs/",
               "/usr/share/doc/python-pandas-doc/html/objects.inv"),
    # Debian ships no NumPy documentation: its inventory is fetched online where that is possible
    # and missed offline (see _UnreachableNumpyInventory).
    "numpy": ("https://numpy.org/doc/stable/", None),
}
intersphinx_timeout = 5

sphinx_gallery_conf = {
    "examples_dirs": "../examples",
    "gallery_dirs": "auto_examples",
    "filename_pattern": r"\.py$",  # every script runs: its output and figures are the page
    "download_all_examples": False,
    "remove_config_comments": True,
    "within_subsection_order": "FileNameSortKey",
    "image_scrapers": ("matplotlib",),
    "show_memory": False,
    "min_reported_time": 3600,  # a page shows no run time: it varies from build to build
}

# Code of `.. plot::` blocks in the user guide runs as the site builds; its source is shown.
plot_include_source = True
plot_html_show_source_link = False
plot_html_show_formats = False
plot_formats = [("png", 100)]

html_theme = "pydata_sphinx_theme"
html_title = f"orvex {release}"
html_static_path = ["_static"]
html_css_files = ["orvex.css"]
html_theme_options = {
    "navbar_align": "left",
    "show_toc_level": 2,
    "secondary_sidebar_items": ["page-toc"],
    "footer_start": ["copyright"],
    "footer_end": ["sphinx-version"],
}
html_sidebars = {"index": []}
html_show_sourcelink = False


class _UnreachableNumpyInventory(logging.Filter):
    """Drops the one warning that NumPy's inventory could not be fetched, and nothing else: offline
    NumPy's names stay plain text, every other warning still fails the build (-W)."""

    def filter(self, record: logging.LogRecord) -> bool:
        message = record.getMessage()
        return not (message.startswith("failed to reach any of the inventories")
                    and "numpy.org" in message)


NATIVE_MODULES = ("Discretizers", "OrvexTrees", "Rebranch")
OWN_MODULES = ("orvex", *NATIVE_MODULES)


def _show_native_docstring_as_is(app, what, name, obj, options, lines):
    """The native modules' docstrings are plain text, not numpydoc sections: shown verbatim, in
    place of what numpydoc made of them."""
    if name.split(".")[0] not in NATIVE_MODULES:
        return
    text = inspect.getdoc(obj) or ""
    if what != "class" and text.startswith(f"{name.rsplit('.', 1)[-1]}("):
        text = text.partition("\n\n")[2]  # the signature line, which autodoc shows already
    lines[:] = ["::", ""] + ["    " + line for line in text.splitlines()] if text.strip() else []


def _skip_members_of_other_projects(app, what, name, obj, skip, options):
    """A class page lists what the package defines, its private bases included (an estimator's
    fit), and leaves the methods inherited from scikit-learn to scikit-learn's reference."""
    defined_in = getattr(obj, "__module__", None) or getattr(getattr(obj, "fget", None),
                                                           "__module__", None)
    if what == "class" and defined_in and defined_in.split(".")[0] not in OWN_MODULES:
        return True
    return None


def _check_api_reference_is_complete(app):
    """Warns (so fails the build) for a public name of orvex or orvex.binning that the API
    reference does not list: a new public object needs its page."""
    import orvex
    import orvex.binning

    listed = set()
    module = None
    for line in (Path(app.srcdir) / "api" / "index.rst").read_text().splitlines():
        if line.startswith(".. currentmodule::"):
            module = line.split("::")[1].strip()
        elif line.startswith("   ") and line.strip() and not line.strip().startswith(":"):
            listed.add(getattr(importlib.import_module(module), line.strip()))
    for public in (orvex, orvex.binning):
        for name in public.__all__:
            if getattr(public, name) not in listed:
                sphinx_logger.warning(f"{public.__name__}.{name} is public but missing from "
                                      "docs/api/index.rst")


def setup(app):
    app.connect("builder-inited", _check_api_reference_is_complete)
    app.connect("autodoc-skip-member", _skip_members_of_other_projects)
    # After numpydoc (priority 500).
    app.connect("autodoc-process-docstring", _show_native_docstring_as_is, priority=900)
    logging.getLogger("sphinx.sphinx.ext.intersphinx").addFilter(
        _UnreachableNumpyInventory())
