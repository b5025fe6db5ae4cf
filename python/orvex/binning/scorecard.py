"""Scorecard: binned columns, a linear model on their weight of evidence, and points per bin."""

import copy
import warnings
from numbers import Real
from typing import Any

import numpy as np
import pandas as pd
from sklearn.base import BaseEstimator, clone
from sklearn.linear_model import LinearRegression, LogisticRegression
from sklearn.utils.validation import check_is_fitted

from orvex._docstrings import FITTED_SCORECARD_EXAMPLE, fill_doc
from orvex._validation import HasMethods, Interval, StrOptions, validate_params
from orvex.binning.binner import SupervisedBinner
from orvex.binning.column import ColumnBins
from orvex.binning.scorecard_points import ScorecardPoints
from orvex.binning.table import TOTALS_LABEL

# What each target kind feeds the estimator per bin: WoE for a binary target, the mean target
# for a continuous one.
_BIN_VALUE = {"binary": "woe", "continuous": "mean"}


def column_bins(binner: SupervisedBinner) -> list[ColumnBins]:
    """The fitted bins of every column of the binner: the one place that reads its internals
    (edges, categories and special values together, as the database needs them)."""
    return list(binner.column_bins_)


@fill_doc(fitted_scorecard_example=FITTED_SCORECARD_EXAMPLE)
class Scorecard(BaseEstimator):
    """Bins every column, fits a linear model on the bins' WoE and turns it into points.

    A binary target gets the credit-scoring points: with WoE = ln(good share / bad share) and
    the event (second class) the bad outcome, the score is
    ``offset - factor * (b0 + sum_j b_j * woe_j)``, higher for safer applicants. The intercept
    is shared equally among the columns, so each bin's points are
    ``-factor * b_j * woe_jk + (offset - factor * b0) / n_columns`` and a row's score is the
    sum of the points of its bins. A continuous target gets ``b0 + sum_j b_j * mean_j`` on the
    bins' mean targets, scaled the same way.

    Parameters
    ----------
    binner : SupervisedBinner or None, default=None
        The binning; None means ``SupervisedBinner()``. It is cloned and fitted unless
        ``prefit`` is True. Its ``output`` does not matter: the scorecard reads bin indices.
    estimator : linear estimator or None, default=None
        Fitted on the bins' WoE (binary) or mean target (continuous); it needs ``coef_`` and
        ``intercept_``. None means ``LogisticRegression()`` for a binary target and
        ``LinearRegression()`` for a continuous one.
    prefit : bool, default=False
        The binner is already fitted: use it as it is (on a copy), as scikit-learn's
        ``prefit`` means elsewhere.
    scaling_method : {"pdo_odds", "min_max"} or None, default="pdo_odds"
        "pdo_odds": ``factor = pdo / ln 2`` and ``offset = base_points - factor * ln(odds)``,
        so odds of ``odds`` good to one bad score ``base_points`` and every ``pdo`` points
        double them (binary targets only). "min_max": the lowest and highest score the table
        can give become ``score_range``. None: no scaling (log-odds of good, or the
        prediction).
    pdo, odds, base_points : float, default=20, 50, 600
        Points to double the odds, the odds (good to bad) at ``base_points``.
    score_range : (float, float), default=(0, 1000)
        Lowest and highest score of "min_max".
    rounding : bool, default=False
        Round every bin's points to an integer (half to even). Rounding never reverses the
        order of two bins of a column (it can tie them), so each column's trend stays; a
        score moves by at most half a point per column, so two rows' scores can swap order
        only where they were less than one point per column apart.

    Attributes
    ----------
    binner_ : SupervisedBinner
        The fitted binning (a copy giving bin indices).
    estimator_ : estimator
        The fitted linear model.
    bin_values_ : list of ndarray
        What the estimator reads for every bin of every column: its WoE (binary target) or
        mean target (continuous; an empty bin takes the overall mean, as in the binner).
    points_ : list of ndarray
        Points of every bin of every column, in the binner's bin order (regular, special,
        missing).
    factor_ : float
        The slope of the scale: score = `offset_` + `factor_` * raw score (log-odds of good, or
        prediction).
    offset_ : float
        The intercept of the scale.
    target_type_ : str
        "binary" or "continuous".
    feature_names_in_ : ndarray of str
        Names of the columns, when X was a DataFrame.
    n_features_in_ : int
        Number of columns.

    See Also
    --------
    SupervisedBinner : The binning the points are given to.
    ScorecardPoints : The bins and points alone, to score without the model.

    Examples
    --------
    Two columns and a bad outcome that grows with the credit line's utilisation:

    {fitted_scorecard_example}
    >>> card.table()
            column             bin       woe  coefficient  points
    0  utilisation   (-inf, 0.315]  3.156769    -0.989564   348.0
    1  utilisation  (0.315, 0.545]  0.159274    -0.989564   263.0
    2  utilisation  (0.545, 0.775] -0.259813    -0.989564   251.0
    3  utilisation    (0.775, inf) -0.994509    -0.989564   230.0
    4  utilisation         missing  0.000000    -0.989564   258.0
    5          age    (-inf, 46.5] -0.382778    -1.024850   247.0
    6          age    (46.5, 62.5]  0.185809    -1.024850   264.0
    7          age     (62.5, inf)  0.626717    -1.024850   277.0
    8          age         missing  0.000000    -1.024850   258.0
    >>> card.score(X.head(3))
    array([515., 595., 595.])
    """

    _parameter_constraints: dict[str, list[Any]] = {
        "binner": [SupervisedBinner, None],
        "estimator": [HasMethods(["fit"]), None],
        "prefit": ["boolean"],
        "scaling_method": [StrOptions({"pdo_odds", "min_max"}), None],
        "pdo": [Interval(Real, 0, None, closed="neither")],
        "odds": [Interval(Real, 0, None, closed="neither")],
        "base_points": [Real],
        "score_range": [tuple, list],
        "rounding": ["boolean"],
    }

    def __init__(
        self,
        binner: SupervisedBinner | None = None,
        estimator: Any = None,
        *,
        prefit: bool = False,
        scaling_method: str | None = "pdo_odds",
        pdo: float = 20,
        odds: float = 50,
        base_points: float = 600,
        score_range: tuple[float, float] = (0, 1000),
        rounding: bool = False,
    ) -> None:
        self.binner = binner
        self.estimator = estimator
        self.prefit = prefit
        self.scaling_method = scaling_method
        self.pdo = pdo
        self.odds = odds
        self.base_points = base_points
        self.score_range = score_range
        self.rounding = rounding

    @fill_doc(fitted_scorecard_example=FITTED_SCORECARD_EXAMPLE)
    def fit(self, X: Any, y: Any, sample_weight: Any = None) -> "Scorecard":
        """Fit the binning, the linear model on the bins' values, and the points.

        Parameters
        ----------
        X : DataFrame or array-like of shape (n_samples, n_features)
            The columns to bin; DataFrame columns keep their names in the table and reason codes.
        y : array-like of shape (n_samples,)
            The target: two classes (the event, the bad outcome, as the binner takes it) or numbers.
        sample_weight : array-like of shape (n_samples,) or None, default=None
            Weights of the samples, passed to the binner and to the estimator.

        Returns
        -------
        Scorecard
            The fitted scorecard.

        Examples
        --------
        {fitted_scorecard_example}
        >>> card.n_features_in_, [len(points) for points in card.points_]
        (2, [5, 4])
        """
        validate_params(self)
        self.binner_ = self._fitted_binner(X, y, sample_weight)
        self.target_type_ = self.binner_.target_type_
        self._check_target()
        if hasattr(self.binner_, "feature_names_in_"):
            self.feature_names_in_ = self.binner_.feature_names_in_
        self.n_features_in_ = self.binner_.n_features_in_
        self.bin_values_ = [self._values_of_bins(j) for j in range(self.n_features_in_)]
        encoded = self._encoded(X)
        self.estimator_ = clone(self._default_estimator() if self.estimator is None
                                else self.estimator)
        fit_keywords = {} if sample_weight is None else {"sample_weight": sample_weight}
        self.estimator_.fit(encoded, y, **fit_keywords)
        self._set_points()
        self._warn_non_monotone()
        return self

    @fill_doc(fitted_scorecard_example=FITTED_SCORECARD_EXAMPLE)
    def table(self) -> pd.DataFrame:
        """Tabulate the points of every bin of every column.

        Returns
        -------
        DataFrame
            One row per bin of every column, missing bins included, in the binner's bin order:
            ``column``, ``bin`` (its label), the bin's value (``woe`` for a binary target, ``mean``
            for a continuous one), the column's ``coefficient`` and the bin's ``points``.

        Examples
        --------
        {fitted_scorecard_example}
        >>> card.table().loc[:4, ["bin", "points"]]
                      bin  points
        0   (-inf, 0.315]   348.0
        1  (0.315, 0.545]   263.0
        2  (0.545, 0.775]   251.0
        3    (0.775, inf)   230.0
        4         missing   258.0
        """
        check_is_fitted(self)
        value_name = _BIN_VALUE[self.target_type_]
        frames = []
        for j, name in enumerate(self._names()):
            labels = self._bin_table(j)["bin"].to_numpy()
            frames.append(pd.DataFrame({
                "column": name, "bin": labels, value_name: self.bin_values_[j],
                "coefficient": self._coefficients()[j], "points": self.points_[j],
            }))
        return pd.concat(frames, ignore_index=True)

    @fill_doc(fitted_scorecard_example=FITTED_SCORECARD_EXAMPLE)
    def transform(self, X: Any) -> np.ndarray:
        """Give the points of every column for every row.

        Parameters
        ----------
        X : DataFrame or array-like of shape (n_samples, n_features)
            The rows to score, with the columns the scorecard was fitted on.

        Returns
        -------
        ndarray of shape (n_samples, n_features)
            Points of each row's bin of each column; a row's score is the sum of its row.

        Examples
        --------
        {fitted_scorecard_example}
        >>> card.transform(X.head(3))
        array([[251., 264.],
               [348., 247.],
               [348., 247.]])
        """
        check_is_fitted(self)
        indices = self.binner_.transform(X)
        return np.column_stack([points[indices[:, j]] for j, points in enumerate(self.points_)])

    @fill_doc(fitted_scorecard_example=FITTED_SCORECARD_EXAMPLE)
    def reason_codes(self, X: Any, n_reasons: int = 3) -> pd.DataFrame:
        """Name the columns that cost each row the most points.

        A column's cost is the points its best bin would give minus those of the row's bin. Ties go
        to the earlier column.

        Parameters
        ----------
        X : DataFrame or array-like of shape (n_samples, n_features)
            The rows to explain.
        n_reasons : int, default=3
            How many columns to name per row, from 1 to the number of columns.

        Returns
        -------
        DataFrame
            Columns ``reason_1`` to ``reason_<n_reasons>``: per row the names of the costliest
            columns, most first.

        Raises
        ------
        ValueError
            For ``n_reasons`` outside 1 to the number of columns.

        Examples
        --------
        {fitted_scorecard_example}
        >>> card.reason_codes(X.head(3), n_reasons=1)
              reason_1
        0  utilisation
        1          age
        2          age
        """
        per_column = self.transform(X)
        if not 1 <= n_reasons <= per_column.shape[1]:
            raise ValueError(f"n_reasons must be from 1 to {per_column.shape[1]}; got "
                             f"{n_reasons}")
        lost = np.array([points.max() for points in self.points_]) - per_column
        order = np.argsort(-lost, axis=1, kind="stable")[:, :n_reasons]
        names = np.asarray(self._names(), dtype=object)
        return pd.DataFrame(names[order], columns=[f"reason_{k + 1}" for k in range(n_reasons)])

    @fill_doc(fitted_scorecard_example=FITTED_SCORECARD_EXAMPLE)
    def score(self, X: Any) -> np.ndarray:
        """Score every row: the sum of the points of its bins.

        The points are added column by column from the first, the order in which the SQL of
        `to_sql` adds them, so the database's scores equal these bit for bit.

        Parameters
        ----------
        X : DataFrame or array-like of shape (n_samples, n_features)
            The rows to score.

        Returns
        -------
        ndarray of shape (n_samples,)
            The scores; higher is safer for a binary target.

        Examples
        --------
        {fitted_scorecard_example}
        >>> card.score(X.head(3))
        array([515., 595., 595.])
        """
        per_column = self.transform(X)
        total = per_column[:, 0].copy()
        for j in range(1, per_column.shape[1]):
            total += per_column[:, j]
        return total

    @fill_doc(fitted_scorecard_example=FITTED_SCORECARD_EXAMPLE)
    def predict_proba(self, X: Any) -> np.ndarray:
        """Give the linear model's class probabilities.

        Parameters
        ----------
        X : DataFrame or array-like of shape (n_samples, n_features)
            The rows to predict, encoded by their bins' WoE as in fitting.

        Returns
        -------
        ndarray of shape (n_samples, 2)
            The probabilities of the two classes, in the estimator's class order.

        Examples
        --------
        {fitted_scorecard_example}
        >>> card.predict_proba(X.head(3)).round(3)
        array([[0.72 , 0.28 ],
               [0.977, 0.023],
               [0.977, 0.023]])
        """
        check_is_fitted(self)
        return np.asarray(self.estimator_.predict_proba(self._encoded(X)))

    @fill_doc(fitted_scorecard_example=FITTED_SCORECARD_EXAMPLE)
    def predict(self, X: Any) -> np.ndarray:
        """Give the linear model's prediction.

        Parameters
        ----------
        X : DataFrame or array-like of shape (n_samples, n_features)
            The rows to predict, encoded by their bins' values as in fitting.

        Returns
        -------
        ndarray of shape (n_samples,)
            The predicted class of a binary target, or the predicted value of a continuous one.

        Examples
        --------
        {fitted_scorecard_example}
        >>> card.predict(X.head(3))
        array([False, False, False])
        """
        check_is_fitted(self)
        return np.asarray(self.estimator_.predict(self._encoded(X)))

    @fill_doc(fitted_scorecard_example=FITTED_SCORECARD_EXAMPLE)
    def to_sql(self, dialect: str = "sqlite") -> str:
        """Write the score as one SQL expression over the table's columns.

        One ``CASE`` per column routes values as the binner does (a value equal to a cut point
        goes to the lower bin; NULL, NaN and infinities go to the missing bin, and so do unseen
        categories), added in the order that `score` adds them: ``SELECT <expression> AS score
        FROM t`` gives the scores of `score` bit for bit.

        Datetime and timedelta columns are compared to the microsecond: in PostgreSQL as
        ``timestamp`` (naive), ``timestamptz`` (tz-aware) and ``interval``; in SQLite as the ISO
        text and the integer microseconds that ``DataFrame.to_sql`` writes for datetimes and
        for ``timedelta64[us]`` columns. Categories are compared as text, booleans or numbers;
        a database holds 1 and 1.0 as one number, so a row holding 1.0 scores as the category
        1 there, while the binner keeps them apart.

        Parameters
        ----------
        dialect : {"sqlite", "postgresql"}, default="sqlite"
            The database to write for.

        Returns
        -------
        str
            The SQL expression.

        Raises
        ------
        ValueError
            For an unknown dialect, and for a categorical column that one database column
            cannot hold as the binner tells its values apart: categories of several types
            (text, booleans, numbers), or two of one value (``1`` and ``1.0``).

        Examples
        --------
        {fitted_scorecard_example}
        >>> import sqlite3
        >>> with sqlite3.connect(":memory:") as db:
        ...     _ = X.to_sql("applicants", db)
        ...     query = f"SELECT {card.to_sql('sqlite')} FROM applicants LIMIT 3"
        ...     rows = db.execute(query).fetchall()
        >>> rows
        [(515.0,), (595.0,), (595.0,)]
        """
        return self.scorecard_points().to_sql(dialect)

    @fill_doc(fitted_scorecard_example=FITTED_SCORECARD_EXAMPLE)
    def scorecard_points(self) -> ScorecardPoints:
        """Take the bins and points alone, as plain data.

        Returns
        -------
        ScorecardPoints
            The bins and points of every column, which score rows and write SQL without the binner
            and the model.

        Examples
        --------
        {fitted_scorecard_example}
        >>> card.scorecard_points().points[1]
        array([247., 264., 277., 258.])
        """
        check_is_fitted(self)
        return ScorecardPoints(tuple(column_bins(self.binner_)), tuple(self.points_))

    @fill_doc(fitted_scorecard_example=FITTED_SCORECARD_EXAMPLE)
    def to_dict(self) -> dict[str, Any]:
        """Give the bins and points as JSON-ready data.

        The binner has no JSON form of its own; `ScorecardPoints.from_dict` reads this back to score
        and to write SQL.

        Returns
        -------
        dict
            Plain data (dicts, lists, numbers and strings): the format and, per column, its name,
            kind, special values, points and cut points or categories.

        Examples
        --------
        {fitted_scorecard_example}
        >>> import json
        >>> data = json.loads(json.dumps(card.to_dict()))
        >>> data["format"], [column["name"] for column in data["columns"]]
        ('orvex.scorecard_points/1', ['utilisation', 'age'])
        """
        return self.scorecard_points().to_dict()

    def _fitted_binner(self, X: Any, y: Any, sample_weight: Any) -> SupervisedBinner:
        binner = SupervisedBinner() if self.binner is None else self.binner
        if self.prefit:
            check_is_fitted(binner)
            fitted: SupervisedBinner = copy.copy(binner).set_params(output="index")
            return fitted
        fitted = clone(binner).set_params(output="index").fit(X, y, sample_weight)
        return fitted

    def _check_target(self) -> None:
        if self.target_type_ not in _BIN_VALUE:
            raise ValueError(f"a scorecard needs a binary or continuous target; got a "
                             f"{self.target_type_} one")
        if self.scaling_method == "pdo_odds" and self.target_type_ != "binary":
            raise ValueError("scaling_method='pdo_odds' needs a binary target; use 'min_max' or "
                             "None for a continuous one")
        if self.scaling_method == "min_max" and not (
                len(self.score_range) == 2 and self.score_range[0] < self.score_range[1]):
            raise ValueError(f"score_range must be (lowest, highest) with lowest < highest; got "
                             f"{self.score_range!r}")

    def _default_estimator(self) -> Any:
        return LogisticRegression() if self.target_type_ == "binary" else LinearRegression()

    def _names(self) -> list[str]:
        return [bins.name for bins in column_bins(self.binner_)]

    def _bin_table(self, j: int) -> pd.DataFrame:
        table = self.binner_.binning_table(j)
        return table[table["bin"] != TOTALS_LABEL]

    def _values_of_bins(self, j: int) -> np.ndarray:
        """WoE or mean target of every bin of column j; an empty bin's mean is the overall
        mean, as the binner maps it."""
        table = self.binner_.binning_table(j)
        value_name = _BIN_VALUE[self.target_type_]
        values = table[value_name].to_numpy(dtype=np.float64)
        return np.asarray(np.where(np.isnan(values[:-1]), values[-1], values[:-1]))

    def _encoded(self, X: Any) -> np.ndarray:
        indices = self.binner_.transform(X)
        return np.column_stack([values[indices[:, j]] for j, values in enumerate(self.bin_values_)])

    def _coefficients(self) -> np.ndarray:
        if not hasattr(self.estimator_, "coef_"):
            raise ValueError(f"{type(self.estimator_).__name__} has no coef_: a scorecard needs "
                             "a linear model")
        return np.asarray(self.estimator_.coef_, dtype=np.float64).reshape(-1)

    def _intercept(self) -> float:
        return float(np.asarray(self.estimator_.intercept_, dtype=np.float64).reshape(-1)[0])

    def _set_points(self) -> None:
        """Points per bin: each bin's share of the raw score (log-odds of good, or the
        prediction), scaled, plus an equal share of the scaled intercept."""
        coefficients = self._coefficients()
        if len(coefficients) != self.n_features_in_:
            raise ValueError(f"the estimator gives {len(coefficients)} coefficients for "
                             f"{self.n_features_in_} columns; a scorecard needs a linear model "
                             "with one coefficient per column")
        sign = -1.0 if self.target_type_ == "binary" else 1.0
        raw = [sign * b * values for b, values in zip(coefficients, self.bin_values_)]
        raw_intercept = sign * self._intercept()
        self.factor_, self.offset_ = self._scale(raw, raw_intercept)
        share = (self.offset_ + self.factor_ * raw_intercept) / self.n_features_in_
        self.points_ = [self.factor_ * contribution + share for contribution in raw]
        if self.rounding:
            self.points_ = [np.rint(points) for points in self.points_]

    def _scale(self, raw: list[np.ndarray], raw_intercept: float) -> tuple[float, float]:
        if self.scaling_method == "pdo_odds":
            factor = self.pdo / float(np.log(2.0))
            return factor, self.base_points - factor * float(np.log(self.odds))
        if self.scaling_method is None:
            return 1.0, 0.0
        lowest = raw_intercept + sum(float(c.min()) for c in raw)
        highest = raw_intercept + sum(float(c.max()) for c in raw)
        if not highest > lowest:
            raise ValueError("every row gets the same score, so min_max scaling has no range")
        factor = (self.score_range[1] - self.score_range[0]) / (highest - lowest)
        return factor, self.score_range[0] - factor * lowest

    def _warn_non_monotone(self) -> None:
        """Warns where a numeric column's points do not follow the trend its bins were made to
        have: against the event rate (binary) or with the mean (continuous)."""
        direction = self.binner_.monotonic_trend
        if direction is None:
            return
        names = []
        for j, bins in enumerate(column_bins(self.binner_)):
            if bins.is_categorical or bins.n_regular < 2:
                continue
            regular = slice(0, bins.n_regular)
            # Points follow the bins' WoE (higher is safer) or mean when the coefficient has
            # the sign the bins imply.
            expected = np.sign(np.diff(self.bin_values_[j][regular]))
            steps = np.diff(self.points_[j][regular])
            if np.any(steps * expected < 0):
                names.append(bins.name)
        if names:
            warnings.warn(f"the points of columns {names} are not monotone in the trend their "
                          f"bins were made to have (monotonic_trend={direction!r}); the model's "
                          "coefficients go against their bins' values", UserWarning, stacklevel=3)
