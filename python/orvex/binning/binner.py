"""SupervisedBinner: supervised binning of every column of a table, a scikit-learn transformer."""

import warnings
from numbers import Integral
from typing import Any

import numpy as np
import pandas as pd
from sklearn.base import BaseEstimator, TransformerMixin
from sklearn.utils.validation import check_is_fitted, validate_data

from orvex._criteria import CLASSIFICATION, REGRESSION, criteria_of
from orvex._docstrings import BINNING_EXAMPLE, fill_doc
from orvex._validation import (
    Interval,
    RealNotInt,
    StrOptions,
    check_feature_names_in,
    check_sample_weight,
    validate_params,
)
from orvex.binning.analysis import ColumnAnalysis, column_analysis
from orvex.binning.categories import equal_to
from orvex.binning.column import ColumnBins
from orvex.binning.column_params import (
    OPTIMAL_ONLY,
    OVERRIDABLE,
    checked_column_params,
    column_settings,
    special_overrides,
    with_user_splits,
)
from orvex.binning.optimal import MERGE_CONSTRAINTS
from orvex.binning.parallel import fit_columns
from orvex.binning.plot import plot_binning
from orvex.binning.precision import check_weight_range
from orvex.binning.selection import STATISTICS, check_selection, selected_mask
from orvex.binning.special import ColumnSpecials, special_values_by_column
from orvex.binning.table import binning_table
from orvex.binning.target import Target, read_target
from orvex.binning.timeline import TIME_KINDS, TimeAxis, time_kind
from orvex.binning.training import SOLVERS, ColumnData, TrainingSettings
from orvex.binning.woe import weight_of_evidence

_CRITERIA = {True: criteria_of(CLASSIFICATION), False: criteria_of(REGRESSION)}
# The targets with one number per bin, an event rate or a mean, which trends, rate differences,
# p-values and the event-rate order of categories read.
_NEEDS_MEAN = ("binary", "continuous")
_EVENT_LIMITS = ("min_bin_n_event", "min_bin_n_nonevent")
# The overridable parameters a binner may give per column name, so never as a shared default.
_PER_COLUMN = ("special_values", "user_splits")
_RATE_LIMITS = ("cat_cutoff", "max_pvalue", "min_event_rate_diff", "monotonic_trend")


class UselessColumnWarning(UserWarning):
    """Warn of columns that are all missing or hold one value; each gets a single bin.

    Examples
    --------
    >>> import warnings
    >>> import numpy as np
    >>> from orvex.binning import SupervisedBinner, UselessColumnWarning
    >>> with warnings.catch_warnings(record=True) as caught:
    ...     warnings.simplefilter("always")
    ...     _ = SupervisedBinner().fit(np.ones((20, 1)), np.arange(20) % 2)
    >>> caught[0].category is UselessColumnWarning
    True
    """


class SupervisedBinner(TransformerMixin, BaseEstimator):
    """Bin every column of a table against the target, optimally under binning constraints.

    With the default ``solver="optimal"`` each numeric column is first cut into pre-bins, by a
    small decision tree grown against the target (at most ``max_n_prebins`` leaves of at least
    ``min_prebin_size``) or at the column's ``user_splits``. The exact optimiser
    (``orvex.binning.optimal.optimal_cuts``) then chooses the merge of neighbouring pre-bins with
    the largest divergence (binary target: information value by default) or the least within-bin
    squared error (continuous target) that meets every constraint: bin counts and sizes, events
    and non-events per bin, the trend of the event rate or mean, the rate difference and p-value
    between neighbours. A categorical column's levels are ordered by event rate (or mean target)
    and that order is grouped by the same optimiser, so rare levels join the levels of similar
    risk; levels below ``cat_cutoff`` are pooled into one group first. With ``solver="tree"``
    the tree's leaves are the bins (at most ``max_n_bins`` of at least ``min_bin_size``), and a
    categorical column is split off one category at a time.

    Categories of different types stay apart, even where Python calls them equal (True, 1 and
    1.0). Datetime (tz-aware or not) and timedelta columns are cut into intervals of time, shown
    as dates and durations. Classification (binary or multiclass) or regression follows from
    the target, as scikit-learn's ``type_of_target`` reads it. For a multiclass target the
    optimal merge maximises the sum over classes of each class's IV against the rest and takes
    no trend, rate difference or p-value; a categorical column's levels are merged in the order
    of every class's rate in turn, the best of these merges kept.

    The native training works in single precision. Finite values beyond its range join the
    outermost bins; sample weights are divided by the largest and a continuous target is
    standardized for the tree, so that neither their unit nor (for the target) their offset
    changes the pre-bins.

    Every column has, in this order: its regular bins, one bin per special value, and a missing
    bin for NaN and None. A categorical value not seen in training goes to the missing bin
    (``unseen="missing"``), whose training statistics (often none) then describe it: with no
    training sample it maps to the overall event rate or mean and to WoE 0.

    Parameters
    ----------
    solver : {"optimal", "tree"}, default="optimal"
        "optimal": the exact optimal merge of pre-bins (numeric) or of levels in event-rate
        order (categorical). "tree": the greedy tree's leaves are the bins; it takes no
        constraint but ``max_n_bins`` and ``min_bin_size``.
    criterion : {"gini", "entropy", "log_loss", "squared_error", "absolute_error"}, default=None
        Split criterion of the tree (the pre-binning tree of the optimal solver); None means
        "gini" for class targets and "squared_error" otherwise.
    max_n_bins : int >= 2 or None, default=10
        Most regular bins per column (None: no limit).
    min_n_bins : int >= 1 or None, default=None
        Fewest regular bins per column (optimal solver).
    min_bin_size : int >= 1 or float in (0, 1), default=0.05
        Least size of a regular bin: a count of the column's training samples (those neither
        missing nor special nor of weight 0, which take no part in training) or a fraction of
        them. The optimal solver reads it as that share of the training weight.
    max_bin_size : float in (0, 1] or None, default=None
        Largest share of the column's training weight in a regular bin (optimal solver).
    min_bin_n_event, min_bin_n_nonevent : float >= 0 or None, default=None
        Least event and non-event weight of a regular bin (optimal solver, binary target).
    monotonic_trend : str or None, default=None
        The trend of the event rate (or mean) over a numeric column's regular bins as the value
        grows (optimal solver, binary or continuous target): "ascending" and "descending"
        (strictly), "peak" (rises then falls), "valley", "concave", "convex", "auto" (the best
        of ascending, descending, peak and valley by the divergence) or "auto_asc_desc". A
        categorical column's bins already follow their event-rate order and take no trend.
    min_event_rate_diff : float >= 0, default=0
        Least difference of event rate (or mean) between neighbouring regular bins (optimal
        solver).
    max_pvalue : float in (0, 1] or None, default=None
        Largest p-value of the test between neighbouring regular bins (optimal solver):
        Pearson's chi-square on their event and non-event weights (binary target), a two-sided
        z-test of their means (continuous target).
    divergence : {"iv", "js", "hellinger", "triangular"}, default="iv"
        What the optimal merge maximises for a binary target.
    max_n_prebins : int >= 2 or None, default=20
        Most pre-bins the tree cuts a numeric column into (optimal solver).
    min_prebin_size : int >= 1 or float in (0, 1), default=0.05
        Least size of a pre-bin, as ``min_bin_size`` reads it (optimal solver).
    user_splits : dict of str to array-like, default=None
        A numeric column's own pre-bin edges (cut points, as ``bin_edges_`` reads them),
        replacing the tree's; the optimal solver merges them. Datetime and timedelta columns
        take dates and durations. A categorical column's own grouping of its levels, a list of
        lists of levels: each group is a pre-bin that the optimal solver orders by event rate
        (or mean) and merges, a level left out a group of its own.
    cat_cutoff : float in (0, 1) or None, default=None
        Levels of a categorical column whose share of its training weight is below this are
        pooled into one group, which takes its own place in the event-rate order (optimal
        solver).
    unseen : {"missing", "raise"}, default="missing"
        What ``transform`` does with a category not seen in training: the missing bin, or a
        ValueError naming the column and the categories.
    categorical_features : array-like of str, int or bool, default=None
        Columns to bin as categories besides the non-numeric columns of a DataFrame: names,
        indices, or a boolean mask.
    special_values : list or dict, default=None
        Values that get bins of their own and take no part in training (codes such as -999):
        one list for every column, or a dict from column name to list. A value of a shared
        list gets a bin only in the columns whose training data hold it; elsewhere it is an
        ordinary value, in the table and in ``transform`` alike. In a numeric column only the
        real numbers of a shared list apply, in a datetime or timedelta column only its
        datetimes or timedeltas. The values a dict (or ``column_params``) names for a column
        get their bins there whether training holds them or not.
    event : label or None, default=None
        The event label of a binary target (the "bad" of a credit target). None takes the
        larger label (1 beside 0, True beside False) and, for text labels, warns with an
        ``EventLabelWarning`` saying which one it took.
    column_params : dict of str to dict, default=None
        Per-column overrides of the binning parameters (every parameter from ``max_n_bins`` to
        ``cat_cutoff``, ``user_splits`` included, and ``special_values``), e.g.
        ``{"age": {"max_n_bins": 4, "monotonic_trend": "ascending"}}``; each is checked as the
        binner's own parameter is.
    selection : dict or None, default=None
        Variable selection: ``min_<s>`` and ``max_<s>`` thresholds on the statistics ``s`` of
        ``summary()`` (iv, gini, ks, hhi, js, quality), then ``top_k`` columns ranked by
        ``rank_by`` (default "iv", or "hhi" for targets that are not binary; "hhi" ranks the
        least concentrated first). Columns that
        are all missing or constant are never selected. With a selection, ``transform`` and
        ``get_feature_names_out`` keep the selected columns only; None keeps every column.
    output : {"index", "mean", "woe", "onehot"}, default="index"
        What ``transform`` gives per column: the bin index, the bin's event rate or mean
        target (binary or continuous targets), its weight of evidence (binary targets; see
        ``woe``), or one indicator column per bin.
    n_jobs : int other than 0, or None, default=None
        Columns trained in parallel through joblib (processes unless a ``parallel_config``
        chooses otherwise, such as the Dask backend); -1 means all processors.
    verbose : bool, default=False
        Draw a progress bar over the columns on standard error during ``fit``.

    Attributes
    ----------
    column_bins_ : list of ColumnBins
        The fitted bins of every column, with their training statistics.
    bin_edges_ : dict of str to ndarray
        Cut points of each numeric, datetime or timedelta column: v falls in regular bin k
        when ``edges[k - 1] < v <= edges[k]`` (values compared in single precision, times as
        numbers of their column's unit from its earliest training value).
    bin_categories_ : dict of str to list of list
        Training categories of each regular bin of each categorical column, in ascending event
        rate (or mean) with the optimal solver.
    n_bins_ : ndarray of int
        Number of bins of each column, special and missing bins included.
    information_value_ : dict of str to float
        Information value of each column (binary targets only).
    analysis_ : dict of str to ColumnAnalysis
        The statistics of each column's bins (see ``analysis``).
    support_ : ndarray of bool
        The columns selected, which ``transform`` gives (all of them without ``selection``).
    useless_ : ndarray of bool
        The columns that are all missing or hold a single value.
    feature_dtypes_ : list of str
        The dtype of each column at fit.
    classes_ : ndarray
        Class labels (class targets only); the second is the event of a binary target. A
        target of one class is all events when that class is the event (without ``event``:
        when it is 1 or True), else all non-events.
    target_type_ : str
        "binary", "multiclass" or "continuous".
    n_features_in_ : int
        Number of columns seen in ``fit``.
    feature_names_in_ : ndarray of str
        Names of the columns seen in ``fit``, when X has string column names.

    See Also
    --------
    orvex.binning.optimal.optimal_cuts : The exact optimal merge of fine bins.
    orvex.binning.Scorecard : Points per bin from a fitted binner.

    Notes
    -----
    WoE = ln(share of the non-events / share of the events), the usual credit-scoring sign,
    so riskier-than-average bins have negative WoE. A class missing from a non-empty bin
    counts as a weight of 0.5 there, so no WoE is infinite; an empty bin has WoE 0. The optimal
    solver scores such a pure bin by that same WoE (with sample weights, the lacking class
    counts as half the heaviest sample), so a column whose classes part perfectly keeps its
    split.

    Constraints that no merge of a column's pre-bins meets raise a ValueError naming the column
    and the constraint. A column whose training rows cannot be split (a single pre-bin, or one
    class only) gets one regular bin.

    Columns that are all missing or hold a single value warn once, with an
    ``UselessColumnWarning`` naming them. Nullable columns (``Int64``, ``Float64``,
    ``boolean``) are numeric, their ``pd.NA`` missing.

    Examples
    --------
    >>> import numpy as np
    >>> from orvex.binning import SupervisedBinner
    >>> x = np.arange(200.0).reshape(-1, 1)
    >>> y = (np.arange(200) % 7 < np.arange(200) // 40).astype(int)
    >>> binner = SupervisedBinner(max_n_bins=4, monotonic_trend="ascending").fit(x, y)
    >>> binner.bin_edges_["x0"].tolist()
    [41.5, 83.5, 160.5]
    >>> binner.transform([[10.0], [100.0], [np.nan]]).ravel().tolist()
    [0, 2, 4]
    """

    _parameter_constraints: dict[str, Any] = {
        "solver": [StrOptions(set(SOLVERS))],
        "criterion": [StrOptions({*_CRITERIA[True], *_CRITERIA[False]}), None],
        "max_n_bins": [Interval(Integral, 2, None, closed="left"), None],
        "min_bin_size": [
            Interval(Integral, 1, None, closed="left"),
            Interval(RealNotInt, 0, 1, closed="neither"),
        ],
        **MERGE_CONSTRAINTS,
        # A share of the column's rows, never a whole one.
        "max_bin_size": [Interval(RealNotInt, 0, 1, closed="right"), None],
        "max_n_prebins": [Interval(Integral, 2, None, closed="left"), None],
        "min_prebin_size": [
            Interval(Integral, 1, None, closed="left"),
            Interval(RealNotInt, 0, 1, closed="neither"),
        ],
        "user_splits": [dict, None],
        "cat_cutoff": [Interval(RealNotInt, 0, 1, closed="neither"), None],
        "unseen": [StrOptions({"missing", "raise"})],
        "categorical_features": ["array-like", None],
        "special_values": [list, tuple, dict, None],
        "event": "no_validation",
        "column_params": [dict, None],
        "selection": [dict, None],
        "output": [StrOptions({"index", "mean", "woe", "onehot"})],
        "n_jobs": [
            Interval(Integral, 1, None, closed="left"),
            Interval(Integral, None, -1, closed="right"),
            None,
        ],
        "verbose": ["boolean"],
    }

    def __init__(
        self,
        *,
        solver: str = "optimal",
        criterion: str | None = None,
        max_n_bins: int | None = 10,
        min_n_bins: int | None = None,
        min_bin_size: int | float = 0.05,
        max_bin_size: float | None = None,
        min_bin_n_event: float | None = None,
        min_bin_n_nonevent: float | None = None,
        monotonic_trend: str | None = None,
        min_event_rate_diff: float = 0.0,
        max_pvalue: float | None = None,
        divergence: str = "iv",
        max_n_prebins: int | None = 20,
        min_prebin_size: int | float = 0.05,
        user_splits: dict[str, Any] | None = None,
        cat_cutoff: float | None = None,
        unseen: str = "missing",
        categorical_features: Any = None,
        special_values: list[Any] | dict[str, list[Any]] | None = None,
        event: Any = None,
        column_params: dict[str, dict[str, Any]] | None = None,
        selection: dict[str, Any] | None = None,
        output: str = "index",
        n_jobs: int | None = None,
        verbose: bool = False,
    ) -> None:
        self.solver = solver
        self.criterion = criterion
        self.max_n_bins = max_n_bins
        self.min_n_bins = min_n_bins
        self.min_bin_size = min_bin_size
        self.max_bin_size = max_bin_size
        self.min_bin_n_event = min_bin_n_event
        self.min_bin_n_nonevent = min_bin_n_nonevent
        self.monotonic_trend = monotonic_trend
        self.min_event_rate_diff = min_event_rate_diff
        self.max_pvalue = max_pvalue
        self.divergence = divergence
        self.max_n_prebins = max_n_prebins
        self.min_prebin_size = min_prebin_size
        self.user_splits = user_splits
        self.cat_cutoff = cat_cutoff
        self.unseen = unseen
        self.categorical_features = categorical_features
        self.special_values = special_values
        self.event = event
        self.column_params = column_params
        self.selection = selection
        self.output = output
        self.n_jobs = n_jobs
        self.verbose = verbose

    def __sklearn_tags__(self) -> Any:
        tags = super().__sklearn_tags__()
        tags.input_tags.allow_nan = True
        tags.target_tags.required = True
        tags.transformer_tags.preserves_dtype = [] if self.output == "index" else ["float64"]
        return tags

    @fill_doc(binning_example=BINNING_EXAMPLE)
    def fit(self, X: Any, y: Any, sample_weight: Any = None) -> "SupervisedBinner":
        """Train the bins of every column of X against y.

        Parameters
        ----------
        X : array-like or DataFrame of shape (n_samples, n_features)
            The columns to bin; NaN, None and ``pd.NA`` are missing.
        y : array-like of shape (n_samples,)
            A binary, multiclass or continuous target.
        sample_weight : array-like of shape (n_samples,), default=None
            Non-negative weights; None weighs every sample one.

        Returns
        -------
        SupervisedBinner
            The fitted binner.

        Raises
        ------
        ValueError
            For parameters that do not suit the target or the solver, or constraints that no
            merge of a column's pre-bins meets (the message names the column).

        Examples
        --------
        {binning_example}
        >>> binner = SupervisedBinner().fit(x, y)
        >>> binner.bin_edges_["x0"].tolist(), binner.n_bins_.tolist()
        ([2.5], [3])
        """
        validate_params(self)
        dtypes = getattr(X, "dtypes", None)
        X, y = validate_data(self, _with_common_type(X, dtypes), y, dtype=None,
                             ensure_all_finite="allow-nan")
        weights = check_sample_weight(sample_weight, X, ensure_non_negative=True)
        check_weight_range(weights)
        target = read_target(y, weights, self.event)
        names = self._feature_names()
        column_params = checked_column_params(
            with_user_splits(self.column_params, self.user_splits, names), names,
            {**self._parameter_constraints, "user_splits": ["array-like", None]})
        self._check_options_fit(target, column_params)
        check_selection(self.selection, target.kind)
        dtype_names = _dtype_names(dtypes, X)
        columns = self._training_columns(X, dtypes, dtype_names, column_params)
        useless = [column.is_useless() for column in columns]
        _warn_useless([column.name for column, flag in zip(columns, useless) if flag])
        settings = self._settings(target)
        per_column = [column_settings(settings, column_params.get(column.name, {}), column)
                      for column in columns]
        self.column_bins_ = fit_columns(columns, per_column, target, weights, self.n_jobs,
                                        self.verbose)
        self.feature_dtypes_ = dtype_names
        self._set_fitted_summaries(target, np.array(useless, dtype=bool))
        return self

    def _training_columns(
        self, X: np.ndarray, dtypes: Any, dtype_names: list[str],
        column_params: dict[str, dict[str, Any]],
    ) -> list[ColumnData]:
        names = self._feature_names()
        kinds = self._column_kinds(dtypes, X.dtype)
        special_values = special_values_by_column(
            self.special_values, special_overrides(column_params), names, kinds)
        return [
            _column_data(X[:, j], name, kind, dtype, special)
            for j, (name, kind, dtype, special) in enumerate(
                zip(names, kinds, dtype_names, special_values))
        ]

    @fill_doc(binning_example=BINNING_EXAMPLE)
    def transform(self, X: Any) -> np.ndarray:
        """Give the bins of X, encoded as ``output`` says.

        Parameters
        ----------
        X : array-like or DataFrame of shape (n_samples, n_features)
            Columns like those of ``fit``.

        Returns
        -------
        ndarray of shape (n_samples, n_selected) or (n_samples, n_bin_columns)
            Per selected column the bin index, event rate or mean, or WoE; with onehot output
            one indicator column per bin.

        Raises
        ------
        ValueError
            With ``unseen="raise"``, for categories that training never saw.

        Examples
        --------
        {binning_example}
        >>> binner = SupervisedBinner(output="mean").fit(x, y)
        >>> binner.transform([[1.0], [4.0], [np.nan]]).ravel().tolist()
        [0.2, 0.8, 0.5]
        """
        check_is_fitted(self)
        dtypes = getattr(X, "dtypes", None)
        X = validate_data(self, _with_common_type(X, dtypes), reset=False, dtype=None,
                          ensure_all_finite="allow-nan")
        kept = self.support_
        dtype_names = _dtype_names(dtypes, X)
        encoded = [
            self._encode(bins, bins.assign(self._read_column(X[:, j], bins, dtype_names[j])))
            for j, bins in enumerate(self.column_bins_) if kept[j]
        ]
        if not encoded:
            return np.empty((len(X), 0))
        return np.column_stack(encoded)

    def _read_column(self, values: np.ndarray, bins: ColumnBins, dtype: str) -> np.ndarray:
        read = _column_values(values, bins.name, dtype, bins.is_categorical, bins.time_axis)
        if self.unseen == "raise" and bins.is_categorical:
            unseen = bins.unseen_categories(read)
            if unseen:
                raise ValueError(f"column {bins.name!r} holds categories unseen in training: "
                                 f"{unseen[:10]}")
        return read

    @fill_doc(binning_example=BINNING_EXAMPLE)
    def get_feature_names_out(self, input_features: Any = None) -> np.ndarray:
        """Give the names of the output columns.

        Parameters
        ----------
        input_features : array-like of str, default=None
            The input column names; None takes ``feature_names_in_`` (or x0, x1, ...).

        Returns
        -------
        ndarray of str
            The selected columns' names, or ``<name>_<bin>`` for each of their bins with onehot
            output.

        Examples
        --------
        {binning_example}
        >>> binner = SupervisedBinner(output="onehot").fit(x, y)
        >>> binner.get_feature_names_out().tolist()
        ['x0_0', 'x0_1', 'x0_2']
        """
        check_is_fitted(self)
        names = check_feature_names_in(self, input_features)
        kept = self.support_
        if self.output != "onehot":
            return np.compress(kept, names)
        return np.asarray(
            [f"{name}_{k}" for name, bins, keep in zip(names, self.column_bins_, kept) if keep
             for k in range(bins.n_bins)],
            dtype=object,
        )

    @fill_doc(binning_example=BINNING_EXAMPLE)
    def get_support(self, indices: bool = False) -> np.ndarray:
        """Tell which columns the selection keeps.

        Parameters
        ----------
        indices : bool, default=False
            Give the indices of the kept columns instead of a mask.

        Returns
        -------
        ndarray of bool or int
            The mask (or indices) of the selected columns; every column without ``selection``.

        Examples
        --------
        {binning_example}
        >>> noise = np.tile([0.0, 1.0], 50).reshape(-1, 1)
        >>> binner = SupervisedBinner(selection={"min_iv": 0.1}).fit(np.hstack([x, noise]), y)
        >>> binner.get_support().tolist(), binner.get_support(indices=True).tolist()
        ([True, False], [0])
        """
        check_is_fitted(self)
        return np.flatnonzero(self.support_) if indices else self.support_.copy()

    @fill_doc(binning_example=BINNING_EXAMPLE)
    def analysis(self, column: str | int) -> ColumnAnalysis:
        """Give the statistics of one column's bins.

        Parameters
        ----------
        column : str or int
            The column's name or index.

        Returns
        -------
        ColumnAnalysis
            IV, Gini, KS, HHI, Jensen-Shannon divergence, quality score and the chi-square
            p-values of neighbouring regular bins.

        Examples
        --------
        {binning_example}
        >>> analysis = SupervisedBinner().fit(x, y).analysis(0)
        >>> round(analysis.iv, 4), round(analysis.gini, 2), analysis.neighbour_p_values.size
        (1.6636, 0.6, 1)
        """
        return self.analysis_[self._bins_of(column).name]

    @fill_doc(binning_example=BINNING_EXAMPLE)
    def summary(self) -> pd.DataFrame:
        """Give one row of statistics per column.

        Returns
        -------
        DataFrame
            Indexed by column: dtype, n_bins, the statistics of ``analysis`` (iv, gini, ks, hhi,
            js, quality), ``useless`` (all missing or constant) and ``selected``.

        Examples
        --------
        {binning_example}
        >>> summary = SupervisedBinner().fit(x, y).summary()
        >>> summary[["n_bins", "selected"]].to_dict("index")
        {'x0': {'n_bins': 3, 'selected': True}}
        """
        check_is_fitted(self)
        return self._statistics_frame().assign(selected=self.support_)

    def _statistics_frame(self) -> pd.DataFrame:
        rows = [
            {"column": bins.name, "dtype": dtype, "n_bins": bins.n_bins,
             **{name: getattr(self.analysis_[bins.name], name) for name in STATISTICS},
             "useless": useless}
            for bins, dtype, useless in zip(self.column_bins_, self.feature_dtypes_,
                                            self.useless_)
        ]
        return pd.DataFrame(rows).set_index("column")

    @fill_doc(binning_example=BINNING_EXAMPLE)
    def binning_table(self, column: str | int) -> pd.DataFrame:
        """Give the binning table of one column.

        Parameters
        ----------
        column : str or int
            The column's name or index.

        Returns
        -------
        DataFrame
            Per bin (regular, special, missing): count, weight and its share, class weights or
            target mean and std, event rate, WoE, IV and JS contributions (binary targets), and
            a totals row.

        Examples
        --------
        {binning_example}
        >>> table = SupervisedBinner().fit(x, y).binning_table(0)
        >>> table["bin"].tolist()
        ['(-inf, 2.5]', '(2.5, inf)', 'missing', 'Totals']
        >>> table["event_rate"].round(2).tolist()
        [0.2, 0.8, 0.5, 0.5]
        """
        return binning_table(self._bins_of(column), self.target_type_,
                             getattr(self, "classes_", None))

    @fill_doc(binning_example=BINNING_EXAMPLE)
    def plot_binning(self, column: str | int, ax: Any = None) -> Any:
        """Draw one column's bins: counts as bars, event rate or mean as a line.

        Needs matplotlib (``pip install 'orvex[plot]'``).

        Parameters
        ----------
        column : str or int
            The column's name or index.
        ax : matplotlib Axes, default=None
            Where to draw; None makes a new figure.

        Returns
        -------
        matplotlib Axes
            The axes drawn on.

        Examples
        --------
        {binning_example}
        >>> ax = SupervisedBinner().fit(x, y).plot_binning(0)  # doctest: +SKIP
        """
        return plot_binning(self._bins_of(column), self.target_type_, ax)

    def _check_options_fit(self, target: Target, column_params: dict[str, dict[str, Any]]) -> None:
        if self.criterion is not None and self.criterion not in _CRITERIA[target.is_classification]:
            raise ValueError(
                f"criterion {self.criterion!r} does not suit a {target.kind} target; use one of "
                f"{_CRITERIA[target.is_classification]}"
            )
        if self.output == "woe" and target.kind != "binary":
            raise ValueError(f"output='woe' needs a binary target; got a {target.kind} one")
        if self.output == "mean" and target.kind not in _NEEDS_MEAN:
            raise ValueError(
                f"output='mean' needs a binary or continuous target; got a {target.kind} one")
        given = [self.get_params(deep=False), *column_params.values()]
        asked = sorted({name for params in given for name in OPTIMAL_ONLY
                        if name in params and params[name] != OPTIMAL_ONLY[name]})
        if asked and self.solver == "tree":
            raise ValueError(f"{asked} need solver='optimal'; got solver='tree'")
        rate_limits = [name for name in asked if name in _RATE_LIMITS]
        if rate_limits and target.kind not in _NEEDS_MEAN:
            raise ValueError(f"{rate_limits} need a binary or continuous target; got a "
                             f"{target.kind} one")
        event_limits = [name for name in asked if name in _EVENT_LIMITS]
        if event_limits and target.kind != "binary":
            raise ValueError(f"{event_limits} need a binary target; got a {target.kind} one")

    def _settings(self, target: Target) -> TrainingSettings:
        criterion = self.criterion or _CRITERIA[target.is_classification][0]
        params = self.get_params(deep=False)
        # Special values and user splits may name their columns: they reach a column through its
        # overrides (column_params, with_user_splits), not as every column's default.
        return TrainingSettings(
            solver=self.solver, criterion=criterion,
            **{name: params[name] for name in OVERRIDABLE if name not in _PER_COLUMN})

    def _feature_names(self) -> list[str]:
        return [str(name) for name in check_feature_names_in(self, None)]

    def _column_kinds(self, dtypes: Any, array_dtype: np.dtype) -> list[str]:
        """"numeric", "categorical", "datetime" or "timedelta" for every column: the columns
        the user lists are categorical, the others follow their dtype (a DataFrame's non-numeric
        columns are categorical)."""
        listed = self._listed_categorical()
        kinds = []
        for j in range(self.n_features_in_):
            dtype = array_dtype if dtypes is None else dtypes.iloc[j]
            numeric = dtypes is None or pd.api.types.is_numeric_dtype(dtype)
            kinds.append("categorical" if listed[j] else
                         time_kind(dtype) or ("numeric" if numeric else "categorical"))
        return kinds

    def _listed_categorical(self) -> np.ndarray:
        """Mask of the columns that ``categorical_features`` lists."""
        mask = np.zeros(self.n_features_in_, dtype=bool)
        if self.categorical_features is None:
            return mask
        listed = np.asarray(self.categorical_features)
        if listed.dtype == bool:
            if listed.shape != mask.shape:
                raise ValueError(
                    f"categorical_features as a mask needs {self.n_features_in_} entries; "
                    f"got {listed.size}"
                )
            return listed
        names = self._feature_names()
        for entry in listed.reshape(-1).tolist():
            mask[self._listed_index(entry, names)] = True
        return mask

    def _listed_index(self, entry: object, names: list[str]) -> int:
        if isinstance(entry, str):
            if entry not in names:
                raise ValueError(f"categorical_features names an unknown column {entry!r}")
            return names.index(entry)
        if not isinstance(entry, Integral) or isinstance(entry, bool):
            raise ValueError(
                "categorical_features holds column names, indices or a boolean mask; "
                f"got {entry!r}"
            )
        index = int(entry)
        if not 0 <= index < self.n_features_in_:
            raise ValueError(
                f"categorical_features holds the index {index}; X has columns 0 to "
                f"{self.n_features_in_ - 1}"
            )
        return index

    def _set_fitted_summaries(self, target: Target, useless: np.ndarray) -> None:
        self.target_type_ = target.kind
        if target.is_classification:
            self.classes_ = target.classes
        self.n_bins_ = np.array([bins.n_bins for bins in self.column_bins_])
        self.bin_edges_ = {b.name: _edges(b) for b in self.column_bins_ if not b.is_categorical}
        self.bin_categories_ = {
            b.name: b.regular_categories() for b in self.column_bins_ if b.is_categorical
        }
        self.analysis_ = {
            b.name: column_analysis(b, target.kind == "binary") for b in self.column_bins_
        }
        if target.kind == "binary":
            self.information_value_ = {name: a.iv for name, a in self.analysis_.items()}
        self.useless_ = useless
        self.support_ = selected_mask(self._statistics_frame(), self.selection,
                                      target.kind)

    def _bins_of(self, column: str | int) -> ColumnBins:
        check_is_fitted(self)
        if isinstance(column, str):
            names = self._feature_names()
            if column not in names:
                raise KeyError(f"no column named {column!r}")
            column = names.index(column)
        return self.column_bins_[column]

    def _encode(self, bins: ColumnBins, indices: np.ndarray) -> np.ndarray:
        statistics = bins.statistics
        assert statistics is not None
        if self.output == "index":
            return indices
        if self.output == "mean":
            return np.asarray(statistics.mean()[indices])
        if self.output == "woe":
            return np.asarray(weight_of_evidence(_class_weight(bins))[0][indices])
        return np.asarray(np.eye(bins.n_bins)[indices])


def _class_weight(bins: ColumnBins) -> np.ndarray:
    assert bins.statistics is not None and bins.statistics.class_weight is not None
    return bins.statistics.class_weight


def _edges(bins: ColumnBins) -> np.ndarray:
    """The cut points of a numeric column, as dates or durations for a time column."""
    assert bins.edges is not None
    if bins.time_axis is None:
        return bins.edges
    return np.asarray(bins.time_axis.times(bins.edges).to_numpy())


def _warn_useless(names: list[str]) -> None:
    if names:
        warnings.warn(f"columns {names} are all missing or constant; each gets a single bin",
                      UselessColumnWarning, stacklevel=3)


def _with_common_type(X: Any, dtypes: Any) -> Any:
    """A frame with time columns as objects, any other X as it is: NumPy has no type common to
    times and numbers, and every column is read by its own dtype, which fit and transform keep."""
    if dtypes is not None and any(time_kind(dtype) for dtype in dtypes):
        return X.astype(object)
    return X


def _dtype_names(dtypes: Any, X: np.ndarray) -> list[str]:
    """The dtype of every column: a DataFrame's own, else the array's."""
    if dtypes is None:
        return [str(X.dtype)] * X.shape[1]
    return [str(dtype) for dtype in dtypes]


def _column_data(
    values: np.ndarray, name: str, kind: str, dtype: str, special: ColumnSpecials
) -> ColumnData:
    """A column to train: a time column becomes numbers on an axis fitted to it. The values of
    a shared special list that the column does not hold are left out of its bins."""
    if kind not in TIME_KINDS:
        categorical = kind == "categorical"
        read = _column_values(values, name, dtype, categorical)
        return ColumnData(name, read, categorical, _held(read, special.values, special))
    axis = TimeAxis.fit(kind, values, name, special.values)
    numbers = axis.numbers(values, name)
    special_numbers = axis.numbers(np.array(special.values, dtype=object), name).tolist()
    return ColumnData(name, numbers, False, _held(numbers, tuple(special_numbers), special),
                      axis)


def _held(values: np.ndarray, specials: tuple[object, ...], special: ColumnSpecials
          ) -> tuple[object, ...]:
    if not special.shared:
        return specials
    return tuple(value for value in specials if equal_to(values, value).any())


def _column_values(
    values: np.ndarray, name: str, dtype: str, categorical: bool,
    time_axis: TimeAxis | None = None,
) -> np.ndarray:
    """A column as its bins read it: objects (categorical), numbers on the time axis (datetime
    and timedelta) or float64 (numeric, pandas' NA missing)."""
    if categorical:
        return np.asarray(values, dtype=object)
    if time_axis is not None:
        return time_axis.numbers(values, name)
    try:
        if values.dtype == object:
            # A nullable column beside text columns arrives as objects holding pd.NA.
            values = np.where(pd.isna(values), np.nan, values)
        return values.astype(np.float64)
    except (TypeError, ValueError) as error:
        # The error keeps its type: a value of the wrong type (a dict, say) is a TypeError.
        raise type(error)(
            f"column {name!r} is not numeric: its dtype {dtype} holds {error}; list it in "
            "categorical_features"
        ) from error
