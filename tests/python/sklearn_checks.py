"""scikit-learn's estimator checks as a pytest parametrization."""

import pytest
from sklearn.utils.estimator_checks import parametrize_with_checks as sklearn_parametrize_with_checks


def parametrize_with_checks(estimators, **kwargs):
    """scikit-learn's parametrize_with_checks, with its cases in a list: scikit-learn 1.6 hands
    pytest a generator of them, which pytest 9 deprecates (an error under the suite's
    filterwarnings) and newer scikit-learn no longer does."""
    mark = sklearn_parametrize_with_checks(estimators, **kwargs)
    names, cases = mark.args
    return pytest.mark.parametrize(names, list(cases), **mark.kwargs)
