"""Every public class, function and method of `orvex` and `orvex.binning` carries a complete numpydoc
docstring whose examples run: the API reference is built from these docstrings, and a new method
without one fails here rather than on the site.

The public objects are found, not listed: each name of a module's `__all__`, and for a class each
public method that the package defines, in the class or in a private base of the package
(methods inherited from scikit-learn are documented by scikit-learn).
"""

from __future__ import annotations

import doctest
import inspect

import numpydoc.validate as numpydoc_validate
from numpydoc.docscrape import get_doc_object
import pytest

PUBLIC_MODULES = ("orvex", "orvex.binning")

# A summary line (SS01-SS06), no undocumented (PR01) or invented (PR02) parameter, Returns (RT01),
# an Examples section (EX01), and a docstring at all (GL08).
CHECKED_CODES = {"GL08", "SS01", "SS02", "SS03", "SS04", "SS05", "SS06", "PR01", "PR02", "RT01",
                 "EX01"}


def _own_methods(cls: type) -> list[str]:
    # The package's own classes in the method resolution order: a public estimator inherits fit
    # from a private base of the package, whose methods are part of the estimator's API.
    names = set()
    for owner in cls.__mro__:
        if not owner.__module__.startswith("orvex"):
            continue
        for name, member in vars(owner).items():
            if isinstance(member, (staticmethod, classmethod)):
                member = member.__func__
            if not name.startswith("_") and inspect.isfunction(member):
                names.add(name)
    return sorted(names)


def _public_names() -> list[str]:
    # An object exported by both modules (SupervisedBinner) is checked once, under its first name.
    names, seen = [], set()
    for module_name in PUBLIC_MODULES:
        module = __import__(module_name, fromlist=["__all__"])
        for name in module.__all__:
            obj = getattr(module, name)
            if id(obj) in seen:
                continue
            seen.add(id(obj))
            names.append(f"{module_name}.{name}")
            if inspect.isclass(obj):
                names += [f"{module_name}.{name}.{method}" for method in _own_methods(obj)]
    return names


PUBLIC_NAMES = _public_names()


def _resolve(name: str) -> object:
    module_name, _, attribute_path = name.partition(".")
    obj: object = __import__(module_name)
    for part in attribute_path.split("."):
        obj = getattr(obj, part)
    return obj


@pytest.mark.parametrize("name", PUBLIC_NAMES)
def test_docstring_is_complete(name: str) -> None:
    # By the object, not its name: `orvex.refine` names a module as well as the function.
    report = numpydoc_validate.validate(get_doc_object(_resolve(name)))
    errors = [f"{code}: {message}" for code, message in report["errors"] if code in CHECKED_CODES]
    assert not errors, "\n".join(errors)


@pytest.mark.parametrize("name", PUBLIC_NAMES)
def test_docstring_examples_run(name: str) -> None:
    # recurse=False: a class's methods are objects of their own in PUBLIC_NAMES.
    tests = doctest.DocTestFinder(recurse=False).find(_resolve(name), name, globs={})
    examples = [test for test in tests if test.examples]
    assert examples, f"{name} has no >>> example"
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE)
    for test in examples:
        runner.run(test)
    assert runner.failures == 0, f"{runner.failures} example(s) of {name} failed (output above)"
