"""The fitted binning of one column and the mapping of its values to bins.

Bins are numbered: the regular bins first, then one bin per special value in the order given,
then the missing bin (NaN, None, and for categorical columns categories unseen in training).
"""

from dataclasses import dataclass

import numpy as np
import pandas as pd

from orvex.binning.categories import category_index, equal_to
from orvex.binning.precision import single_precision
from orvex.binning.statistics import BinStatistics
from orvex.binning.timeline import TimeAxis

MISSING_LABEL = "missing"


@dataclass(frozen=True)
class ColumnBins:
    """The fitted bins of one column: plain NumPy data, so a binner pickles without natives.

    A numeric column has ``edges``: ascending cut points, a value v falling in regular bin k
    when ``edges[k - 1] < v <= edges[k]``, compared in single precision widened to double as
    the native discretizers do. A categorical column has ``categories`` (the training
    categories) and ``category_bins`` (the regular bin of each). A datetime or timedelta column
    is a numeric one whose values, edges and special values are numbers on its ``time_axis``.

    Parameters
    ----------
    name : str
        The column's name.
    n_regular : int
        The number of regular bins.
    special_values : tuple, default=()
        The special values, each with a bin of its own after the regular bins.
    edges : ndarray or None, default=None
        The cut points of a numeric column.
    categories : ndarray or None, default=None
        The training categories of a categorical column.
    category_bins : ndarray or None, default=None
        The regular bin of each training category.
    statistics : BinStatistics or None, default=None
        The training statistics of every bin.
    time_axis : TimeAxis or None, default=None
        The numbering of a datetime or timedelta column's values.

    Examples
    --------
    >>> import numpy as np
    >>> from orvex.binning import ColumnBins
    >>> bins = ColumnBins("age", 2, (-1.0,), edges=np.array([30.0]))
    >>> bins.n_bins, bins.labels()
    (4, ['(-inf, 30]', '(30, inf)', 'special -1.0', 'missing'])
    """

    name: str
    n_regular: int
    special_values: tuple[object, ...] = ()
    edges: np.ndarray | None = None
    categories: np.ndarray | None = None
    category_bins: np.ndarray | None = None
    statistics: BinStatistics | None = None
    time_axis: TimeAxis | None = None

    @property
    def is_categorical(self) -> bool:
        """Whether the column's bins are groups of categories.

        Examples
        --------
        >>> import numpy as np
        >>> from orvex.binning import ColumnBins
        >>> bins = ColumnBins("age", 2, (-1.0,), edges=np.array([30.0]))
        >>> bins.is_categorical
        False
        """
        return self.categories is not None

    @property
    def n_bins(self) -> int:
        """The number of bins: regular, special and missing.

        Examples
        --------
        >>> import numpy as np
        >>> from orvex.binning import ColumnBins
        >>> bins = ColumnBins("age", 2, (-1.0,), edges=np.array([30.0]))
        >>> bins.n_bins
        4
        """
        return self.n_regular + len(self.special_values) + 1

    @property
    def missing_bin(self) -> int:
        """The index of the missing bin, the last one.

        Examples
        --------
        >>> import numpy as np
        >>> from orvex.binning import ColumnBins
        >>> bins = ColumnBins("age", 2, (-1.0,), edges=np.array([30.0]))
        >>> bins.missing_bin
        3
        """
        return self.n_bins - 1

    def assign(self, values: np.ndarray) -> np.ndarray:
        """Give the bin of every value.

        Parameters
        ----------
        values : ndarray
            The column's values: numbers (a time column's on its axis) or categories.

        Returns
        -------
        ndarray of int64
            The bin index of every value.

        Examples
        --------
        >>> import numpy as np
        >>> from orvex.binning import ColumnBins
        >>> bins = ColumnBins("age", 2, (-1.0,), edges=np.array([30.0]))
        >>> bins.assign(np.array([20.0, 30.0, 31.0, -1.0, np.nan])).tolist()
        [0, 0, 1, 2, 3]
        """
        bins = self._categorical_bins(values) if self.is_categorical else self._numeric_bins(values)
        for offset, special in enumerate(self.special_values):
            bins[equal_to(values, special)] = self.n_regular + offset
        return bins

    def _numeric_bins(self, values: np.ndarray) -> np.ndarray:
        assert self.edges is not None
        narrow = single_precision(values)
        # side="left" counts the edges strictly below v: a value equal to a cut point stays in
        # the lower bin, as in the native routing.
        bins = np.searchsorted(self.edges, narrow.astype(np.float64), side="left")
        bins[~np.isfinite(narrow)] = self.missing_bin
        return bins.astype(np.int64)

    def _categorical_bins(self, values: np.ndarray) -> np.ndarray:
        assert self.categories is not None and self.category_bins is not None
        known = category_index(self.categories, values)
        regular = self.category_bins[np.maximum(known, 0)] if len(self.categories) else known
        return np.asarray(np.where(known >= 0, regular, self.missing_bin), dtype=np.int64)

    def unseen_categories(self, values: np.ndarray) -> list[object]:
        """Give the categories among values that training never saw.

        Parameters
        ----------
        values : ndarray of object
            A categorical column's values.

        Returns
        -------
        list
            The distinct unseen categories, missing and special values aside.

        Examples
        --------
        >>> import numpy as np
        >>> from orvex.binning import ColumnBins
        >>> bins = ColumnBins("city", 1, categories=np.array(["a", "b"], dtype=object),
        ...                   category_bins=np.array([0, 0]))
        >>> bins.unseen_categories(np.array(["a", "c", None, "c"], dtype=object))
        ['c']
        """
        assert self.categories is not None
        unseen = (category_index(self.categories, values) < 0) & ~pd.isna(values)
        for special in self.special_values:
            unseen &= ~equal_to(values, special)
        return list(pd.unique(values[unseen]))

    def regular_categories(self) -> list[list[object]]:
        """Give the training categories of every regular bin.

        Returns
        -------
        list of list
            The categories of each regular bin, in bin order.

        Examples
        --------
        >>> import numpy as np
        >>> from orvex.binning import ColumnBins
        >>> bins = ColumnBins("city", 2, categories=np.array(["a", "b", "c"], dtype=object),
        ...                   category_bins=np.array([1, 0, 1]))
        >>> bins.regular_categories()
        [['b'], ['a', 'c']]
        """
        assert self.categories is not None and self.category_bins is not None
        return [self.categories[self.category_bins == k].tolist() for k in range(self.n_regular)]

    def labels(self) -> list[str]:
        """Give a readable name for every bin.

        Returns
        -------
        list of str
            The regular bins' intervals or categories, then ``special <value>`` and
            ``missing``.

        Examples
        --------
        >>> import numpy as np
        >>> from orvex.binning import ColumnBins
        >>> bins = ColumnBins("age", 2, (-1.0,), edges=np.array([30.0]))
        >>> bins.labels()
        ['(-inf, 30]', '(30, inf)', 'special -1.0', 'missing']
        """
        if self.is_categorical:
            regular = [f"[{', '.join(map(str, c))}]" for c in self.regular_categories()]
        else:
            assert self.edges is not None
            bounds = [-np.inf, *self.shown_edges(), np.inf]
            regular = [
                f"({self._shown(low)}, {self._shown(high)}{')' if high == np.inf else ']'}"
                for low, high in zip(bounds[:-1], bounds[1:])
            ]
        specials = [f"special {self._shown_special(value)}" for value in self.special_values]
        return [*regular, *specials, MISSING_LABEL]

    def shown_edges(self) -> list[object]:
        """Give the cut points as the column's values read: numbers, dates or durations.

        Returns
        -------
        list
            The cut points, ascending.

        Examples
        --------
        >>> import numpy as np
        >>> from orvex.binning import ColumnBins
        >>> bins = ColumnBins("age", 2, (-1.0,), edges=np.array([30.0]))
        >>> bins.shown_edges()
        [30.0]
        """
        assert self.edges is not None
        edges = self.edges if self.time_axis is None else self.time_axis.times(self.edges)
        shown: list[object] = edges.tolist()
        return shown

    @staticmethod
    def _shown(bound: object) -> str:
        return f"{bound:.6g}" if isinstance(bound, float) else str(bound)

    def _shown_special(self, value: object) -> str:
        if self.time_axis is None:
            return repr(value)
        return str(self.time_axis.times(np.array([value]))[0])
