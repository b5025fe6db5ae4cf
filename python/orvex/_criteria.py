"""The split criteria of the trees and of the binner: their names, the names the native trees
also accept for them, and the task each serves. Adding a criterion starts here."""

from __future__ import annotations

GINI = "gini"
ENTROPY = "entropy"
LOG_LOSS = "log_loss"
SQUARED_ERROR = "squared_error"
ABSOLUTE_ERROR = "absolute_error"

CLASSIFICATION = "classification"
REGRESSION = "regression"

CLASSIFICATION_CRITERIA = (GINI, ENTROPY, LOG_LOSS)
"""The classification criteria; the first is the default."""
REGRESSION_CRITERIA = (SQUARED_ERROR, ABSOLUTE_ERROR)
"""The regression criteria; the first is the default."""

ALIASES = {LOG_LOSS: ENTROPY, "mse": SQUARED_ERROR, "mae": ABSOLUTE_ERROR}
"""Other names of a criterion, and the name a fitted native tree reports for it."""


def criteria_of(task: str) -> tuple[str, ...]:
    """The criteria of `task` (CLASSIFICATION or REGRESSION), the default first.

    Parameters
    ----------
    task : {"classification", "regression"}
        The task whose criteria are wanted.

    Returns
    -------
    tuple of str
        The criterion names of the task, its default first.

    Examples
    --------
    >>> from orvex._criteria import criteria_of
    >>> criteria_of("regression")
    ('squared_error', 'absolute_error')
    """
    return {CLASSIFICATION: CLASSIFICATION_CRITERIA, REGRESSION: REGRESSION_CRITERIA}[task]


def task_of(criterion: str) -> str | None:
    """The task of a criterion name or alias, None for a name that is no criterion.

    Parameters
    ----------
    criterion : str
        A criterion name, such as a fitted native tree's `criterion`, or an alias.

    Returns
    -------
    str or None
        CLASSIFICATION, REGRESSION, or None.

    Examples
    --------
    >>> from orvex._criteria import task_of
    >>> task_of("entropy"), task_of("mae"), task_of("poisson")
    ('classification', 'regression', None)
    """
    name = ALIASES.get(criterion, criterion)
    if name in CLASSIFICATION_CRITERIA:
        return CLASSIFICATION
    if name in REGRESSION_CRITERIA:
        return REGRESSION
    return None
