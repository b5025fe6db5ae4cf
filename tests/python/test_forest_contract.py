"""The forests against scikit-learn's estimator contract."""

from sklearn_checks import parametrize_with_checks

from orvex import OrvexForestClassifier, OrvexForestRegressor

# A bootstrap draws the rows by count, so a weight of 2 is not the row twice over: the same
# reason scikit-learn's own forests give for failing this check.
_NOT_REPEATED_ROWS = {
    "check_sample_weight_equivalence_on_dense_data":
        "a bootstrap sample does not draw a row of weight 2 as it draws the row twice",
}


@parametrize_with_checks(
    [OrvexForestClassifier(n_estimators=5), OrvexForestRegressor(n_estimators=5),
     OrvexForestClassifier(n_estimators=5, bootstrap=False, max_features=None)],
    expected_failed_checks=lambda forest: _NOT_REPEATED_ROWS if forest.bootstrap else {},
)
def test_sklearn_contract(estimator, check):
    check(estimator)
