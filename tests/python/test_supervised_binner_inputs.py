"""SupervisedBinner on inputs the single-precision training cannot take as they are: values,
weights and targets of any magnitude, one-class targets, datetime and timedelta columns,
categories that Python calls equal, nullable columns and columns with nothing to bin."""

import pickle
import warnings

import numpy as np
import pandas as pd
import pytest

from orvex.binning import SupervisedBinner, UselessColumnWarning

FLOAT32_MAX = float(np.finfo(np.float32).max)


@pytest.fixture
def scores():
    """One numeric column with a rising event rate, a binary and a continuous target."""
    rng = np.random.default_rng(0)
    x = rng.normal(size=600)
    events = (x + rng.normal(size=x.size) > 0).astype(int)
    amounts = np.sin(2 * x) + 0.3 * rng.normal(size=x.size)
    return x.reshape(-1, 1), events, amounts


def test_values_beyond_float32_join_the_outermost_bins(scores):
    X, y, _ = scores
    wide = X.copy()
    wide[:5, 0], wide[5:10, 0] = 1e39, -1e300
    saturated = np.clip(wide, -FLOAT32_MAX, FLOAT32_MAX)
    binner = SupervisedBinner().fit(wide, y)
    expected = SupervisedBinner().fit(saturated, y)
    np.testing.assert_array_equal(binner.bin_edges_["x0"], expected.bin_edges_["x0"])
    np.testing.assert_array_equal(binner.transform(wide), expected.transform(saturated))
    top, missing = binner.n_bins_[0] - 2, binner.n_bins_[0] - 1
    probes = np.array([[1e39], [-1e39], [np.nan]])
    assert binner.transform(probes)[:, 0].tolist() == [top, 0, missing]


@pytest.mark.parametrize("criterion", ["gini", "squared_error"])
@pytest.mark.parametrize("scale", [1e-300, 1e-46, 3.0, 1e39, 1e300])
def test_a_uniform_weight_gives_the_bins_of_no_weights(scores, criterion, scale):
    X, events, amounts = scores
    y = events if criterion == "gini" else amounts
    plain = SupervisedBinner(criterion=criterion, max_n_bins=None).fit(X, y)
    weighted = SupervisedBinner(criterion=criterion, max_n_bins=None)
    weighted.fit(X, y, sample_weight=np.full(len(y), scale))
    np.testing.assert_array_equal(weighted.bin_edges_["x0"], plain.bin_edges_["x0"])
    table = weighted.binning_table(0)
    assert table["weight"].iloc[-1] == pytest.approx(scale * len(y))


def test_weights_and_targets_no_float_can_hold_are_refused(scores):
    X, events, amounts = scores
    weights = np.ones(len(events))
    weights[0] = 1e-40
    with pytest.raises(ValueError, match="sample_weight spans from 1e-40 to 1.*single-precision"):
        SupervisedBinner().fit(X, events, sample_weight=weights)
    with pytest.raises(ValueError, match=r"y holds values up to .*e\+200, whose squares"):
        SupervisedBinner().fit(X, amounts * 1e200)


@pytest.mark.parametrize("criterion", ["squared_error", "absolute_error"])
@pytest.mark.parametrize("scale, offset", [(1e-6, 0.0), (1000.0, 5.0), (-2.0, 1e3), (1e100, 0.0)])
def test_an_affine_rescale_of_the_target_keeps_the_bins(scores, criterion, scale, offset):
    X, _, amounts = scores
    plain = SupervisedBinner(criterion=criterion, max_n_bins=None, min_bin_size=10).fit(X, amounts)
    rescaled = scale * amounts + offset
    binner = SupervisedBinner(criterion=criterion, max_n_bins=None, min_bin_size=10)
    binner.fit(X, rescaled)
    np.testing.assert_array_equal(binner.bin_edges_["x0"], plain.bin_edges_["x0"])
    # The table keeps the target's own units.
    bins = binner.transform(X)[:, 0]
    means = [rescaled[bins == k].mean() for k in range(binner.n_bins_[0] - 1)]
    np.testing.assert_allclose(binner.binning_table(0)["mean"].iloc[:-2], means, rtol=1e-12)


@pytest.mark.parametrize(
    "label, event_rate", [(1, 1.0), (True, 1.0), (1.0, 1.0), (0, 0.0), ("yes", 0.0)]
)
def test_a_one_class_target_is_all_events_only_for_label_one(scores, label, event_rate):
    X, _, _ = scores
    y = np.full(len(X), label, dtype=object if isinstance(label, str) else None)
    table = SupervisedBinner().fit(X, y).binning_table(0)
    assert table["event_rate"].iloc[-1] == event_rate
    assert table["event"].iloc[-1] == event_rate * len(X)


def days(n):
    return pd.date_range("2020-01-01", periods=n, freq="D")


# Per column kind: the training column (one value a day, hour or minute), the split point of
# the target, and the cut point the bins must show.
TIME_COLUMNS = {
    "datetime": (days(120), pd.Timestamp("2020-03-01"), pd.Timestamp("2020-02-29 12:00")),
    "tz-aware": (pd.date_range("2021-03-27", periods=120, freq="h", tz="Europe/Paris"),
                 pd.Timestamp("2021-03-29 00:00", tz="Europe/Paris"),
                 pd.Timestamp("2021-03-28 23:30", tz="Europe/Paris")),
    "timedelta": (pd.to_timedelta(np.arange(120), unit="min"), pd.Timedelta(minutes=50),
                  pd.Timedelta(minutes=49, seconds=30)),
}


@pytest.mark.parametrize("kind", TIME_COLUMNS)
def test_time_columns_bin_as_ordered_numbers_shown_as_times(kind):
    times, split, cut = TIME_COLUMNS[kind]
    X = pd.DataFrame({"t": times})
    y = (X["t"] >= split).astype(int).to_numpy()
    # A bin without events: the tree's (the optimal solver forms none).
    binner = SupervisedBinner(solver="tree", special_values={"t": [times[0]]}).fit(X, y)
    assert list(binner.bin_edges_["t"]) == [cut]
    labels = binner.binning_table("t")["bin"].tolist()
    assert labels == [f"(-inf, {cut}]", f"({cut}, inf)", f"special {times[0]}", "missing",
                      "Totals"]
    fresh = pd.DataFrame({"t": [times[0], cut, cut + (times[1] - times[0]), times[-1], None]})
    fresh["t"] = fresh["t"].astype(X["t"].dtype)
    expected = [2, 0, 1, 1, 3]
    assert binner.transform(fresh)[:, 0].tolist() == expected
    restored = pickle.loads(pickle.dumps(binner))
    assert restored.transform(fresh)[:, 0].tolist() == expected


@pytest.mark.parametrize("kind", TIME_COLUMNS)
def test_time_columns_beside_numbers_and_all_missing(kind):
    """A frame of times and numbers has no common NumPy type, and a column of NaT alone reads as
    datetimes to pandas whatever its dtype: both must still bin."""
    times, split, _ = TIME_COLUMNS[kind]
    X = pd.DataFrame({"t": times, "x": np.arange(len(times), dtype=float)})
    binner = SupervisedBinner().fit(X, (X["t"] >= split).astype(int).to_numpy())
    fresh = pd.DataFrame({"t": pd.Series([None] * 3, dtype=X["t"].dtype), "x": [0.0, 1.0, 2.0]})
    missing_bin = binner.n_bins_[0] - 1
    assert binner.transform(fresh)[:, 0].tolist() == [missing_bin] * 3


def test_datetimes_bin_as_their_numbers():
    """Dates against the same dates as days since the first: the same bins, trend included."""
    rng = np.random.default_rng(1)
    offsets = rng.integers(0, 3000, 2000)
    dates = pd.Timestamp("2001-05-07") + pd.to_timedelta(offsets, unit="D")
    y = (rng.uniform(size=offsets.size) < 0.2 + 0.5 * np.sin(offsets / 700) ** 2).astype(int)
    settings = dict(max_n_bins=8, min_bin_size=40, monotonic_trend="auto")
    on_dates = SupervisedBinner(**settings).fit(pd.DataFrame({"d": dates}), y)
    on_days = SupervisedBinner(**settings).fit(pd.DataFrame({"d": offsets - offsets.min()}), y)
    np.testing.assert_array_equal(on_dates.transform(pd.DataFrame({"d": dates})),
                                  on_days.transform(pd.DataFrame({"d": offsets - offsets.min()})))
    first = dates.min()
    shown = pd.DatetimeIndex(on_dates.bin_edges_["d"])
    np.testing.assert_array_equal((shown - first) / pd.Timedelta(days=1), on_days.bin_edges_["d"])


@pytest.mark.parametrize(
    "fresh, message",
    [
        (pd.Series([1.5, 2.5]), "holds datetime values; got floating"),
        (pd.Series(days(2).tz_localize("UTC")), "fitted on naive datetimes; got tz-aware"),
    ],
)
def test_time_columns_refuse_values_of_another_kind(fresh, message):
    X = pd.DataFrame({"d": days(40)})
    binner = SupervisedBinner().fit(X, np.arange(40) % 2)
    with pytest.raises(ValueError, match=message):
        binner.transform(pd.DataFrame({"d": fresh}))


def test_categories_that_python_calls_equal_stay_apart():
    values = np.array([True, 1, 1.0, "1"], dtype=object)
    rates = np.array([0.1, 0.9, 0.5, 0.3])
    X = pd.DataFrame({"c": np.repeat(values, 50)})
    y = np.concatenate([np.arange(50) < 50 * rate for rate in rates]).astype(int)
    binner = SupervisedBinner(min_bin_size=1, special_values={"c": [1]}).fit(X, y)
    kept = sorted((type(c).__name__, c) for group in binner.bin_categories_["c"] for c in group)
    assert kept == [("bool", True), ("float", 1.0), ("str", "1")]
    bins = binner.transform(pd.DataFrame({"c": values}))[:, 0]
    assert bins[1] == binner.n_bins_[0] - 2 and len(set(bins)) == 4  # 1 is the special value
    np.testing.assert_allclose(binner.binning_table("c")["event_rate"].iloc[bins], rates)


@pytest.mark.parametrize(
    "nullable, plain",
    [
        (pd.array([3, pd.NA, 1, 7, 2, pd.NA] * 20, dtype="Int64"), [3, np.nan, 1, 7, 2, np.nan]),
        (pd.array([0.5, pd.NA, 1.5, 9.0] * 30, dtype="Float64"), [0.5, np.nan, 1.5, 9.0]),
        (pd.array([True, pd.NA, False, False] * 30, dtype="boolean"), [1.0, np.nan, 0.0, 0.0]),
    ],
)
def test_nullable_columns_beside_text_are_numbers_with_pd_na_missing(nullable, plain):
    """Beside a text column the frame reaches the binner as objects, pd.NA among them."""
    plain = np.tile(plain, len(nullable) // len(plain))
    y = (np.arange(len(plain)) % 3 == 0).astype(int)
    text = np.where(np.arange(len(plain)) % 2 == 0, "a", "b")
    binner = SupervisedBinner(min_bin_size=1).fit(pd.DataFrame({"n": nullable, "t": text}), y)
    expected = SupervisedBinner(min_bin_size=1).fit(pd.DataFrame({"n": plain}), y)
    np.testing.assert_array_equal(binner.bin_edges_["n"], expected.bin_edges_["n"])
    bins = binner.transform(pd.DataFrame({"n": nullable, "t": text}))[:, 0]
    np.testing.assert_array_equal(bins, expected.transform(pd.DataFrame({"n": plain}))[:, 0])
    assert (bins[np.isnan(plain)] == binner.n_bins_[0] - 1).all()


def test_a_column_that_is_not_numeric_is_named_with_its_dtype():
    X = pd.DataFrame({"n": pd.array([1, 2, pd.NA, 4] * 10, dtype="Int64"), "t": ["a", "b"] * 20})
    binner = SupervisedBinner().fit(X, np.arange(40) % 2)
    fresh = X.assign(n=X["n"].astype(object).where(X.index > 0, "oops"))
    with pytest.raises(ValueError, match="column 'n' is not numeric: its dtype object holds"):
        binner.transform(fresh)


def test_useless_columns_warn_once_by_name_and_get_one_bin():
    rng = np.random.default_rng(0)
    X = pd.DataFrame({"empty": np.nan, "constant": 5.0, "city": "port",
                      "useful": rng.normal(size=200)})
    y = (X["useful"] + rng.normal(size=200) > 0).astype(int)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        binner = SupervisedBinner().fit(X, y)
    useless = [w for w in caught if issubclass(w.category, UselessColumnWarning)]
    assert len(useless) == 1
    assert "['empty', 'constant', 'city']" in str(useless[0].message)
    # One regular bin and the missing bin each; the useful column bins as usual.
    assert binner.n_bins_.tolist()[:3] == [2, 2, 2] and binner.n_bins_[3] > 2
    assert binner.summary()["useless"].tolist() == [True, True, True, False]
