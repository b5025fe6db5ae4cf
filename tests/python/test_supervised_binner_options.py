"""SupervisedBinner's event label, per-column parameters and special codes shared by every
column: each against the binner that gets the same setting by other means."""

import warnings

import numpy as np
import pandas as pd
import pytest

from orvex.binning import EventLabelWarning, SupervisedBinner


@pytest.fixture
def credit():
    """Two numeric columns and a text target, "bad" the riskier label."""
    rng = np.random.default_rng(3)
    n = 1500
    X = pd.DataFrame({"age": rng.normal(40, 12, n).round(), "debt": rng.lognormal(2, 1, n)})
    risk = -0.06 * (X["age"] - 40) + 0.4 * np.log(X["debt"])
    bad = (risk + rng.logistic(size=n) > 0.8).to_numpy()
    return X, np.where(bad, "bad", "good")


def test_the_named_event_gives_the_woe_of_a_0_1_target(credit):
    X, labels = credit
    binner = SupervisedBinner(event="bad", output="woe").fit(X, labels)
    numeric = SupervisedBinner(output="woe").fit(X, (labels == "bad").astype(int))
    assert binner.classes_.tolist() == ["good", "bad"]
    np.testing.assert_array_equal(binner.transform(X), numeric.transform(X))
    table = binner.binning_table("age")
    np.testing.assert_array_equal(table["event"], numeric.binning_table("age")["event"])


def test_text_labels_without_an_event_warn_which_one_was_taken(credit):
    X, labels = credit
    with pytest.warns(EventLabelWarning, match="'good', the larger, is taken as the event"):
        binner = SupervisedBinner().fit(X, labels)
    assert binner.classes_.tolist() == ["bad", "good"]
    table = binner.binning_table("age")
    assert table["event"].iloc[-1] == (labels == "good").sum()


@pytest.mark.parametrize("y", [np.arange(40) % 2, np.arange(40) % 2 == 1])
def test_numeric_and_bool_targets_keep_their_event_silently(y):
    X = np.arange(40.0).reshape(-1, 1)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        default = SupervisedBinner(output="woe").fit(X, y)
    named = SupervisedBinner(output="woe", event=y.dtype.type(1)).fit(X, y)
    np.testing.assert_array_equal(default.transform(X), named.transform(X))


def test_column_params_bin_a_column_as_its_own_settings_would(credit):
    X, labels = credit
    y = (labels == "bad").astype(int)
    params = {"age": {"max_n_bins": 3, "min_bin_size": 50, "monotonic_trend": "auto",
                      "max_n_prebins": 12, "user_splits": None, "special_values": [-1]}}
    binner = SupervisedBinner(max_n_bins=8, column_params=params).fit(X, y)
    age = SupervisedBinner(max_n_bins=3, min_bin_size=50, monotonic_trend="auto",
                           max_n_prebins=12, special_values=[-1])
    age.fit(X[["age"]], y)
    debt = SupervisedBinner(max_n_bins=8).fit(X[["debt"]], y)
    np.testing.assert_array_equal(binner.bin_edges_["age"], age.bin_edges_["age"])
    np.testing.assert_array_equal(binner.bin_edges_["debt"], debt.bin_edges_["debt"])
    # A code named for a column gets its bin there even where training never saw it.
    assert binner.binning_table("age")["bin"].tolist()[-3:] == ["special -1", "missing",
                                                                "Totals"]


def test_a_shared_code_gets_a_bin_only_where_training_holds_it(credit):
    X, labels = credit
    y = (labels == "bad").astype(int)
    coded = X.copy()
    coded.loc[:99, "age"] = -999.0
    binner = SupervisedBinner(special_values=[-999]).fit(coded, y)
    age, debt = (binner.binning_table(c)["bin"].tolist() for c in ("age", "debt"))
    assert "special -999" in age and not any(label.startswith("special") for label in debt)
    # Where the code has no bin it is an ordinary number, in transform as in the table.
    probe = pd.DataFrame({"age": [-999.0], "debt": [-999.0]})
    bins = binner.transform(probe)[0]
    assert age[bins[0]] == "special -999" and debt[bins[1]].startswith("(-inf,")


@pytest.mark.parametrize(
    "params, message",
    [
        ({"event": "ugly"}, r"event='ugly' is not a label of y, whose labels are \['bad'"),
        ({"column_params": {"income": {"max_n_bins": 3}}}, r"unknown columns \['income'\]"),
        ({"column_params": {"age": {"bins": 3}}}, r"column_params\['age'\] has unknown keys"),
        ({"column_params": {"age": 3}}, "must be a dict of parameters"),
        ({"column_params": {"age": {"max_n_bins": 1}}},
         r"'max_n_bins' parameter of column_params\['age'\] must be"),
        ({"column_params": {"age": {"user_splits": "30"}}},
         r"'user_splits' parameter of column_params\['age'\] must be"),
        ({"column_params": {"age": {"special_values": ["n/a"]}}}, "numeric column cannot"),
    ],
)
def test_bad_event_and_column_params_raise_one_line(credit, params, message):
    X, labels = credit
    with pytest.raises(ValueError, match=message) as raised:
        SupervisedBinner(**{"event": "bad", **params}).fit(X, labels)
    assert "\n" not in str(raised.value)


def test_an_event_needs_a_binary_target():
    with pytest.raises(ValueError, match="event=2 needs a binary target; got a multiclass"):
        SupervisedBinner(event=2).fit(np.arange(30.0).reshape(-1, 1), np.arange(30) % 3)
