"""Objects that must not be used: one made by __new__ without __init__ (every method, property and
the Rebranch argument of every class raises TypeError instead of reading memory that holds no
object), and a tree that Rebranch is refining in another thread (every other use raises
RuntimeError; other trees stay usable)."""

import re
import threading

import numpy as np
import pytest

import Discretizers
import OrvexTrees
import Rebranch


def native_classes():
    return [
        cls
        for module in (Discretizers, OrvexTrees)
        for cls in vars(module).values()
        if isinstance(cls, type)
    ]


def required_argument_count(method):
    """Arguments after self without a default, from pybind11's signature line, such as
    'predict(self: OrvexTrees.ClassificationOrvexTree, X: object) -> numpy.ndarray'."""
    signature = method.__func__.__doc__.splitlines()[0]
    arguments = signature[signature.index("(") + 1 : signature.rindex(") ->")]
    # commas inside brackets belong to a type, as in dict[str, int]; "*" starts keyword arguments
    listed = [a.strip() for a in re.split(r",(?![^\[]*\])", arguments)[1:]]
    return sum("=" not in a for a in listed[: listed.index("*") if "*" in listed else None])


# What makes an object, or pybind11's own hook for other modules, rather than a use of one.
NOT_METHODS_OF_AN_OBJECT = ("__init__", "__setstate__", "_pybind11_conduit_v1_")


def uses(cls):
    """(id, call on an object) for every method and property the class registers."""
    found = []
    for name, member in vars(cls).items():
        if isinstance(member, property):
            found.append((f"{name} get", lambda obj, name=name: getattr(obj, name)))
            if member.fset is not None:
                found.append((f"{name} set", lambda obj, name=name: setattr(obj, name, 1)))
        elif type(member).__name__ == "instancemethod" and name not in NOT_METHODS_OF_AN_OBJECT:
            count = required_argument_count(member)
            # Any values will do: self is converted, and refused, before them.
            found.append(
                (name, lambda obj, name=name, count=count: getattr(obj, name)(*[None] * count))
            )
    return found


CASES = [(cls, use) for cls in native_classes() for use in uses(cls)]


def test_the_table_covers_every_class():
    names = {cls.__name__ for cls, _ in CASES}
    assert names == {
        "UnivariateClassificationDiscretizer", "UnivariateRegressionDiscretizer",
        "CategoricalClassificationDiscretizer", "CategoricalRegressionDiscretizer",
        "ClassificationOrvexTree", "RegressionOrvexTree",
    }
    assert len(CASES) > 50


@pytest.mark.parametrize(
    "cls, use", CASES, ids=[f"{cls.__name__}.{use[0]}" for cls, use in CASES]
)
def test_every_use_of_an_object_made_without_init_raises(cls, use):
    half_made = cls.__new__(cls)
    message = rf"^{cls.__module__}\.{cls.__name__} object is not initialised"
    with pytest.raises(TypeError, match=message):
        use[1](half_made)


@pytest.mark.parametrize("cls", [OrvexTrees.ClassificationOrvexTree, OrvexTrees.RegressionOrvexTree])
def test_rebranch_refuses_a_tree_made_without_init(cls):
    X = np.zeros((4, 1), np.float32)
    with pytest.raises(TypeError, match="not initialised"):
        Rebranch.Rebranch(cls.__new__(cls), X, np.zeros(4))


def test_init_still_makes_a_usable_object_of_a_half_made_one():
    tree = OrvexTrees.RegressionOrvexTree.__new__(OrvexTrees.RegressionOrvexTree)
    tree.__init__(max_depth=1)
    X = np.arange(8, dtype=np.float32).reshape(-1, 1)
    assert tree.fit(X, X.ravel()).node_count > 1


# --- A tree being refined in another thread ---

BUSY = "OrvexTrees.ClassificationOrvexTree object is in use by Rebranch in another thread"


def slow_refinement():
    """A tree and data whose refinement takes about a second, far longer than the uses below."""
    rng = np.random.default_rng(3)
    X = rng.normal(size=(60000, 8)).astype(np.float32)
    y = ((X[:, 0] + 0.5 * X[:, 1] + rng.normal(size=len(X))) > 0).astype(np.uint64)
    tree = OrvexTrees.ClassificationOrvexTree(max_depth=8, max_branches=3).fit(X, y)
    # Labels of noise keep the sweeps busy; labels like the tree's converge in a tenth of that.
    return tree, X, rng.integers(0, 2, len(X)).astype(np.uint64)


def test_a_tree_being_refined_refuses_every_other_use_and_others_stay_usable():
    tree, X, y = slow_refinement()
    other = OrvexTrees.ClassificationOrvexTree(max_depth=2).fit(X[:500], y[:500])
    other_before = other.to_dict()
    worker = threading.Thread(target=Rebranch.Rebranch, args=(tree, X, y), kwargs={"n_runs": 3})
    worker.start()
    while worker.is_alive():  # until the worker has released the interpreter lock
        try:
            tree.node_count
        except RuntimeError:
            break
    refused = {
        "predict": lambda: tree.predict(X[:5]),
        "fit": lambda: tree.fit(X[:50], y[:50]),
        "build": lambda: tree.build([[]], [[1.0, 0.0]]),
        "set_univariate_routing": lambda: tree.set_univariate_routing(0, 0, [0.0]),
        "to_dict": tree.to_dict,
        "second Rebranch": lambda: Rebranch.Rebranch(tree, X, y),
    }
    for name, use in refused.items():
        with pytest.raises(RuntimeError, match=re.escape(BUSY)):
            use()
    other_prediction = other.predict(X[:5])
    still_refining = worker.is_alive()
    worker.join()
    assert still_refining, "the refinement ended before every use was tried"
    assert other.to_dict() == other_before and other_prediction.shape == (5,)
    assert tree.predict(X).shape == (len(X),)  # usable again once Rebranch has returned


# --- A tree being grown in another thread ---

def test_a_tree_being_grown_releases_the_lock_and_refuses_other_uses():
    """Asked to, growth releases the lock: the main thread runs, and sees the tree busy; what it
    then writes into X does not reach the growth under way, which reads its own copy."""
    rng = np.random.default_rng(4)
    X = rng.normal(size=(60_000, 12)).astype(np.float32)
    y = (X[:, 0] + X[:, 1] * X[:, 2] + rng.normal(size=len(X)) > 0).astype(np.uint64)
    expected = OrvexTrees.ClassificationOrvexTree(max_depth=6).fit(X, y).to_dict()
    tree = OrvexTrees.ClassificationOrvexTree(max_depth=6)
    worker = threading.Thread(target=tree.fit, args=(X, y), kwargs={"release_gil": True})
    worker.start()
    busy = None
    while worker.is_alive() and busy is None:
        try:
            tree.node_count
        except RuntimeError as error:
            busy = str(error)
    if busy is not None:  # growth is under way: every other use is refused in the same words
        X[::2] = np.nan
        with pytest.raises(RuntimeError, match="in use by fit in another thread"):
            tree.fit(X[:50], y[:50])
    worker.join()
    assert busy is not None and busy.startswith(
        "OrvexTrees.ClassificationOrvexTree object is in use by fit in another thread")
    assert tree.to_dict() == expected  # swapped in once the lock was back, from the old X


def test_a_tree_grown_under_the_lock_reads_x_in_place():
    """By default growth holds the lock: a thread that asks for it meanwhile waits until growth
    has ended, so it never finds the tree busy (and growth needs no copy of X)."""
    rng = np.random.default_rng(5)
    X = rng.normal(size=(60_000, 12)).astype(np.float32)
    y = (X[:, 0] + X[:, 1] * X[:, 2] + rng.normal(size=len(X)) > 0).astype(np.uint64)
    tree = OrvexTrees.ClassificationOrvexTree(max_depth=6)
    worker = threading.Thread(target=tree.fit, args=(X, y))
    worker.start()
    while worker.is_alive():
        tree.node_count  # never refused: no other thread runs during growth
    worker.join()
    assert tree.node_count > 1
