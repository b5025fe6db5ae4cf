"""Text that several public docstrings share, written once and filled in where a docstring
names it, as scikit-learn and pandas assemble theirs from templates.

A docstring line that holds only ``{name}`` becomes the piece of that name, indented as the line;
`help()`, numpydoc and the API reference read the filled text."""

from __future__ import annotations

import re
import textwrap
from typing import Callable, TypeVar

Documented = TypeVar("Documented", bound=Callable[..., object])

_PLACEHOLDER = re.compile(r"^( *)\{(\w+)\}$", re.MULTILINE)

TREE_PICTURE_PARAMETERS = """
model : OrvexTreeClassifier, OrvexTreeRegressor, ClassificationOrvexTree or RegressionOrvexTree
    The fitted estimator or native tree.
feature_names : sequence of str or None, default=None
    Names of the features; None takes the estimator's ``feature_names_in_`` when it has them,
    else ``x[0]``, ``x[1]`` and so on.
class_names : sequence or None, default=None
    Names of the classes; None takes the estimator's ``classes_`` (a native tree's class
    indices).
precision : int, default=3
    Significant digits of thresholds and values.
"""
"""The tree, names and precision that plot_tree and export_graphviz both take."""

SCORE_PARAMETERS = """
y : array-like of shape (n_samples,)
    The binary target; its event (1 or True) is the bad outcome.
score : array-like of shape (n_samples,)
    The score of every row, such as `Scorecard.score`.
sample_weight : array-like of shape (n_samples,) or None, default=None
    Weights of the rows; None weighs each row 1.
"""
"""The rows that every measure and picture of a score's performance reads."""

HIGHER_IS_BETTER_PARAMETER = """
higher_is_better : bool, default=True
    Whether a higher score is safer, as a scorecard's is; give False for a probability of the
    event.
"""

NEW_FIGURE_AXES = """
ax : matplotlib.axes.Axes or None, default=None
    Where to draw; None draws on a new figure.

Returns
-------
matplotlib.axes.Axes
    The axes drawn on.
"""
"""The last parameter and the return value of every picture of orvex.binning."""


SAMPLES_PARAMETER = """
X : array-like of shape (n_samples, n_features)
    Samples; NaN is a missing value.
"""
"""The samples that the estimators predict on and route."""

FITTED_EXAMPLE = """
>>> from orvex import OrvexTreeClassifier
>>> X = [[0.0, 5.0], [1.0, 4.0], [2.0, 5.0], [10.0, 4.0], [11.0, 5.0], [12.0, 4.0]]
>>> model = OrvexTreeClassifier(max_depth=1).fit(X, [0, 0, 0, 1, 1, 1])
"""
"""A fitted tree of one split that the examples of the estimators' methods start from."""

FRAME_EXAMPLE = """
>>> import pandas as pd
>>> from orvex import OrvexTreeClassifier
>>> X = pd.DataFrame({"age": [20, 25, 30, 60, 65, 70], "debt": [5, 4, 5, 4, 5, 4]})
>>> model = OrvexTreeClassifier(max_depth=1).fit(X, [0, 0, 0, 1, 1, 1])
"""
"""The same tree fitted on a DataFrame, for the examples that show its column names."""

FITTED_SCORECARD_EXAMPLE = """
>>> import numpy as np
>>> import pandas as pd
>>> from orvex.binning import Scorecard, SupervisedBinner
>>> rng = np.random.default_rng(0)
>>> X = pd.DataFrame({"utilisation": rng.uniform(0, 1, 500).round(2),
...                   "age": rng.integers(18, 80, 500)})
>>> risk = 0.05 + 0.6 * X["utilisation"] - 0.004 * (X["age"] - 18)
>>> bad = rng.uniform(size=500) < risk
>>> binner = SupervisedBinner(min_bin_size=0.2)
>>> card = Scorecard(binner, rounding=True).fit(X, bad)
"""
"""A scorecard fitted on two columns and a bad outcome that grows with the utilisation, for the
examples of what reads a fitted scorecard."""


BINNING_EXAMPLE = """
>>> import numpy as np
>>> from orvex.binning import SupervisedBinner
>>> x = np.repeat([1.0, 2.0, 3.0, 4.0], 25).reshape(-1, 1)
>>> y = (np.arange(100) % 5 < np.repeat([1, 1, 4, 4], 25)).astype(int)
"""
"""One column of four values whose event rate steps from 0.2 to 0.8 halfway, which the
binner's examples bin."""


def fill_doc(**pieces: str) -> Callable[[Documented], Documented]:
    """A decorator that fills the ``{name}`` lines of a docstring with the pieces of those names.

    Parameters
    ----------
    **pieces : str
        The text of each name, without indentation.

    Returns
    -------
    callable
        The decorator, which returns the function it is given with its docstring filled; a
        name without a piece raises KeyError when the function is defined.

    Examples
    --------
    >>> from orvex._docstrings import fill_doc
    >>> @fill_doc(shared="x : int\\n    A number.")
    ... def double(x):
    ...     '''Double x.
    ...
    ...     Parameters
    ...     ----------
    ...     {shared}
    ...     '''
    >>> print(double.__doc__.splitlines()[4:6])
    ['    x : int', '        A number.']
    """

    def fill(function: Documented) -> Documented:
        # No docstring to fill where Python runs with -OO.
        if function.__doc__ is not None:
            function.__doc__ = _PLACEHOLDER.sub(
                lambda match: _indented(pieces[match.group(2)], match.group(1)), function.__doc__)
        return function

    return fill


def _indented(piece: str, indent: str) -> str:
    lines = textwrap.dedent(piece).strip("\n").splitlines()
    return "\n".join(indent + line if line else line for line in lines)
