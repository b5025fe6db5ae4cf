"""SupervisedBinner: cuts against scikit-learn trees and the native discretizers, per-bin
statistics against a NumPy recomputation, missing, special and unseen values, outputs, and
scikit-learn's estimator checks. The optimal solver's own tests are in
test_supervised_binner_optimal.py."""

import pickle
import sys

import numpy as np
import pandas as pd
import pytest
from sklearn.base import clone
from sklearn.tree import DecisionTreeClassifier, DecisionTreeRegressor
from sklearn_checks import parametrize_with_checks

import Discretizers
from orvex.binning import SupervisedBinner


def noisy_table(n=2000, seed=0):
    """Two numeric columns with a rising event rate and a categorical one, binary target."""
    rng = np.random.default_rng(seed)
    X = pd.DataFrame(
        {
            "age": rng.normal(40, 12, n).round(1),
            "income": rng.lognormal(3, 1, n),
            "city": rng.choice(["north", "south", "east", "west", "port"], n),
        }
    )
    city_risk = X["city"].map({"north": -1, "south": 0, "east": 1, "west": 0.3, "port": 2})
    score = 0.08 * (X["age"] - 40) - 0.3 * np.log(X["income"]) + city_risk
    y = (score + rng.logistic(size=n) > 0).astype(int).to_numpy()
    return X, y


@pytest.mark.parametrize("criterion", ["gini", "entropy"])
@pytest.mark.parametrize("max_bins, min_bin_size", [(8, 1), (16, np.int64(40)), (None, 0.1)])
def test_numeric_cuts_are_those_of_a_sklearn_tree(criterion, max_bins, min_bin_size):
    X, y = noisy_table()
    binner = SupervisedBinner(solver="tree", criterion=criterion, max_n_bins=max_bins,
                              min_bin_size=min_bin_size)
    binner.fit(X[["age"]], y)
    tree = DecisionTreeClassifier(
        criterion=criterion, max_leaf_nodes=max_bins, min_samples_leaf=min_bin_size,
        random_state=0,
    ).fit(X[["age"]].to_numpy(np.float32), y)
    cuts = np.sort(tree.tree_.threshold[tree.tree_.feature >= 0])
    np.testing.assert_array_equal(binner.bin_edges_["age"], cuts)


def test_regression_cuts_are_those_of_a_sklearn_tree():
    X, _ = noisy_table()
    y = np.sin(X["age"].to_numpy() / 8) + 0.1 * np.log(X["income"].to_numpy())
    binner = SupervisedBinner(solver="tree", max_n_bins=12, min_bin_size=30).fit(X[["age"]], y)
    tree = DecisionTreeRegressor(max_leaf_nodes=12, min_samples_leaf=30, random_state=0)
    tree.fit(X[["age"]].to_numpy(np.float32), y.astype(np.float32))
    cuts = np.sort(tree.tree_.threshold[tree.tree_.feature >= 0])
    np.testing.assert_array_equal(binner.bin_edges_["age"], cuts)
    table = binner.binning_table("age").iloc[:-2]  # the regular bins
    bins = binner.transform(X[["age"]])[:, 0]
    means = [y[bins == k].mean() for k in range(len(table))]
    np.testing.assert_allclose(table["mean"], means)
    np.testing.assert_allclose(table["std"], [y[bins == k].std() for k in range(len(table))],
                               atol=1e-9)
    mean_output = clone(binner).set_params(output="mean").fit(X[["age"]], y)
    np.testing.assert_allclose(mean_output.transform(X[["age"]])[:, 0], np.array(means)[bins])


def test_bins_match_the_native_discretizer_bit_for_bit():
    """Training data, the cut points themselves, their float32 neighbours and non-finite
    values all land where the native transform puts them."""
    rng = np.random.default_rng(3)
    x = rng.integers(0, 40, 3000).astype(np.float32) / 7
    y = (x + rng.normal(0, 2, x.size) > 3).astype(np.uint64)
    native = Discretizers.UnivariateClassificationDiscretizer("gini")
    native.Train(x.reshape(-1, 1), np.array([0]), y, 2, minLeafSize=20, maxLeafNodes=10)
    binner = SupervisedBinner(solver="tree", max_n_bins=10, min_bin_size=20)
    binner.fit(x.reshape(-1, 1), y)
    edges32 = binner.bin_edges_["x0"].astype(np.float32)
    probes = np.concatenate(
        [x, edges32, np.nextafter(edges32, np.inf), np.nextafter(edges32, -np.inf),
         [np.nan, np.inf, -np.inf, 0.0, -0.0, 1e30]]
    ).astype(np.float32)
    expected = native.transform(probes.reshape(-1, 1)).astype(np.int64)
    np.testing.assert_array_equal(binner.column_bins_[0].assign(probes), expected)
    assert binner.n_bins_[0] == native.numLeaves + 1


def binary_shares(event, weight):
    """WoE and IV per bin recomputed with NumPy from the event weight and the bin weight."""
    non_event = weight - event
    woe = np.log((non_event / non_event.sum()) / (event / event.sum()))
    return woe, (non_event / non_event.sum() - event / event.sum()) * woe


def test_binning_table_against_numpy():
    X, y = noisy_table()
    weights = np.random.default_rng(1).uniform(0.5, 2.0, len(y))
    binner = SupervisedBinner(max_n_bins=6).fit(X, y, sample_weight=weights)
    table = binner.binning_table("income")
    bins = binner.transform(X)[:, 1]
    rows = table.iloc[:-1]
    n_bins = binner.n_bins_[1]
    assert table["bin"].iloc[-1] == "Totals" and table["bin"].iloc[-2] == "missing"
    np.testing.assert_array_equal(rows["count"], np.bincount(bins, minlength=n_bins))
    weight = np.bincount(bins, weights=weights, minlength=n_bins)
    event = np.bincount(bins, weights=weights * y, minlength=n_bins)
    np.testing.assert_allclose(rows["weight"], weight)
    np.testing.assert_allclose(rows["event"], event)
    regular = slice(0, n_bins - 1)  # the missing bin is empty here
    np.testing.assert_allclose(rows["event_rate"][regular], event[regular] / weight[regular])
    woe, iv = binary_shares(event[regular], weight[regular])
    np.testing.assert_allclose(rows["woe"][regular], woe)
    np.testing.assert_allclose(rows["iv"][regular], iv)
    assert rows["woe"].iloc[-1] == 0 and rows["iv"].iloc[-1] == 0
    np.testing.assert_allclose(table["iv"].iloc[-1], iv.sum())
    assert binner.information_value_["income"] == pytest.approx(iv.sum())
    assert table["count"].iloc[-1] == len(y)
    assert table["event_rate"].iloc[-1] == pytest.approx(np.average(y, weights=weights))


def test_woe_stays_finite_for_a_bin_without_events():
    x = np.arange(40.0).reshape(-1, 1)
    y = (x[:, 0] >= 20).astype(int)
    # The tree forms a bin without events; the optimal solver never does.
    table = SupervisedBinner(solver="tree").fit(x, y).binning_table(0)
    regular = table.iloc[:2]
    assert regular["event"].tolist() == [0, 20] and np.isfinite(table["woe"].iloc[:-1]).all()
    # A missing event counts as half an event: ln((20/20) / (0.5/20)).
    assert regular["woe"].iloc[0] == pytest.approx(np.log(40))


def test_missing_and_special_values_get_their_own_bins():
    X, y = noisy_table()
    plain = SupervisedBinner(max_n_bins=5).fit(X[["age"]], y)
    dirty = X[["age"]].copy()
    dirty.iloc[:100, 0] = -999.0
    dirty.iloc[100:150, 0] = np.nan
    binner = SupervisedBinner(max_n_bins=5, special_values=[-999, "n/a"])
    binner.fit(dirty, y)
    clean = slice(150, None)
    expected = SupervisedBinner(max_n_bins=5).fit(X[["age"]][clean], y[clean])
    np.testing.assert_array_equal(binner.bin_edges_["age"], expected.bin_edges_["age"])
    assert len(plain.bin_edges_["age"]) == len(binner.bin_edges_["age"])
    labels = binner.binning_table("age")["bin"].tolist()
    special, missing = binner.n_bins_[0] - 2, binner.n_bins_[0] - 1
    assert labels[special:] == ["special -999", "missing", "Totals"]
    bins = binner.transform(dirty)[:, 0]
    assert (bins[:100] == special).all() and (bins[100:150] == missing).all()
    assert (bins[150:] < special).all()


def test_categorical_columns_and_unseen_categories():
    X, y = noisy_table()
    binner = SupervisedBinner(solver="tree", max_n_bins=3, output="mean").fit(X, y)
    groups = binner.bin_categories_["city"]
    assert sorted(c for group in groups for c in group) == sorted(X["city"].unique())
    assert len(groups) == 3 and "city" not in binner.bin_edges_
    # Against the native categorical discretizer on the indicator columns.
    cities = X["city"].to_numpy()
    levels = pd.unique(cities)
    indicators = (cities[:, None] == levels[None, :]).astype(np.float32)
    native = Discretizers.CategoricalClassificationDiscretizer("gini")
    native.Train(indicators, np.arange(len(levels), dtype=np.uint64), y.astype(np.uint64), 2,
                 minLeafSize=100, maxLeafNodes=3)
    ours = binner.column_bins_[2].assign(cities.astype(object))
    np.testing.assert_array_equal(ours, native.transform(indicators).astype(np.int64))

    special = SupervisedBinner(max_n_bins=3, special_values={"city": ["port"]}).fit(X, y)
    assert "port" not in sum(special.bin_categories_["city"], [])
    port_bin = special.n_bins_[2] - 2
    np.testing.assert_array_equal(special.transform(X)[:, 2] == port_bin, X["city"] == "port")

    probe = X.iloc[:3].copy()
    probe["city"] = ["moon", None, "north"]
    table = binner.binning_table("city")
    out = binner.transform(probe)[:, 2]
    missing_rate = table["event_rate"].iloc[-2]  # empty, so the overall rate
    assert out[0] == out[1] == missing_rate == pytest.approx(y.mean())
    north = next(k for k, g in enumerate(groups) if "north" in g)
    assert out[2] == table["event_rate"].iloc[north]


@pytest.mark.parametrize(
    "categorical_features", [[0], ["city_code"], [True, False]], ids=["index", "name", "mask"]
)
def test_listed_numeric_column_is_binned_as_categories(categorical_features):
    rng = np.random.default_rng(2)
    X = pd.DataFrame({"city_code": rng.integers(0, 6, 600), "other": rng.normal(size=600)})
    y = (X["city_code"] % 2 == 0).astype(int)
    binner = SupervisedBinner(solver="tree", categorical_features=categorical_features).fit(X, y)
    groups = binner.bin_categories_["city_code"]
    assert sorted(c for group in groups for c in group) == list(range(6))
    # The target is the parity of the code, so every bin holds codes of one parity.
    assert all(len({c % 2 for c in group}) == 1 for group in groups)


def test_categorical_pandas_dtypes_are_detected():
    X, y = noisy_table()
    as_category = X.assign(city=X["city"].astype("category"))
    as_string = X.assign(city=X["city"].astype("string"))
    expected = SupervisedBinner().fit(X, y).bin_categories_["city"]
    assert SupervisedBinner().fit(as_category, y).bin_categories_["city"] == expected
    assert SupervisedBinner().fit(as_string, y).bin_categories_["city"] == expected


@pytest.mark.parametrize("trend", ["ascending", "auto"])
def test_monotonic_bins_are_left_alone(trend):
    # Three values with event rates 0.1, 0.5 and 0.9.
    x = np.repeat([0.0, 1.0, 2.0], 100).reshape(-1, 1)
    y = np.concatenate([np.arange(100) < n for n in (10, 50, 90)])
    free = SupervisedBinner().fit(x, y)
    assert len(free.bin_edges_["x0"]) == 2
    merged = SupervisedBinner(monotonic_trend=trend).fit(x, y)
    np.testing.assert_array_equal(merged.bin_edges_["x0"], free.bin_edges_["x0"])


def test_outputs_feature_names_and_pandas_output():
    X, y = noisy_table()
    index = SupervisedBinner(max_n_bins=4).fit(X, y).transform(X)
    woe = SupervisedBinner(max_n_bins=4, output="woe").fit(X, y)
    onehot = SupervisedBinner(max_n_bins=4, output="onehot").fit(X, y)
    for j, name in enumerate(X.columns):
        table = woe.binning_table(name)
        np.testing.assert_array_equal(woe.transform(X)[:, j], table["woe"].to_numpy()[index[:, j]])
    encoded = onehot.transform(X)
    assert encoded.shape == (len(X), onehot.n_bins_.sum()) and (encoded.sum(axis=1) == 3).all()
    names = onehot.get_feature_names_out()
    assert names[0] == "age_0" and len(names) == encoded.shape[1]
    frame = woe.set_output(transform="pandas").transform(X)
    assert list(frame.columns) == list(X.columns) and frame.index.equals(X.index)


@pytest.mark.parametrize(
    "params, y, message",
    [
        ({"output": "woe"}, np.arange(60.0) ** 1.5, "output='woe' needs a binary"),
        ({"output": "mean"}, np.arange(60) % 3, "output='mean' needs a binary or continuous"),
        ({"monotonic_trend": "auto"}, np.arange(60) % 3,
         r"\['monotonic_trend'\] need a binary or continuous target"),
        ({"solver": "tree", "max_pvalue": 0.1, "cat_cutoff": 0.1}, np.arange(60) % 2,
         r"\['cat_cutoff', 'max_pvalue'\] need solver='optimal'"),
        ({"min_bin_n_event": 3}, np.arange(60.0) ** 1.5, r"\['min_bin_n_event'\] need a binary"),
        ({"user_splits": {"x7": [1.0]}}, np.arange(60) % 2, r"user_splits names unknown.*x7"),
        ({"criterion": "gini"}, np.arange(60.0) ** 1.5, "does not suit a continuous"),
        ({"max_n_bins": 1}, np.arange(60) % 2, "max_n_bins"),
        ({"min_bin_size": 1.5}, np.arange(60) % 2, "min_bin_size"),
        ({"max_pvalue": np.nan}, np.arange(60) % 2, "'max_pvalue' parameter"),
        ({"unseen": "other"}, np.arange(60) % 2, "'unseen' parameter"),
        ({"n_jobs": 0}, np.arange(60) % 2, "'n_jobs' parameter"),
        ({"categorical_features": [1]}, np.arange(60) % 2, "index 1; X has columns 0 to 0"),
        ({"categorical_features": [-1]}, np.arange(60) % 2, "index -1; X has columns 0 to 0"),
        ({"categorical_features": [0.5]}, np.arange(60) % 2, "names, indices or a boolean"),
        ({"special_values": {"x9": [1]}}, np.arange(60) % 2, r"unknown columns \['x9'\]"),
        ({"special_values": {"x0": "-1"}}, np.arange(60) % 2, "must be a list or tuple"),
        ({"special_values": {"x0": ["n/a"]}}, np.arange(60) % 2, "numeric column cannot"),
        ({"special_values": [np.nan]}, np.arange(60) % 2, "missing value nan"),
        ({"special_values": [[1, 2]]}, np.arange(60) % 2, "not a single hashable value"),
        ({"special_values": [-1, -1.0]}, np.arange(60) % 2, "'x0' repeat -1.0"),
    ],
)
def test_bad_options_raise_one_line(params, y, message):
    with pytest.raises(ValueError, match=message) as raised:
        SupervisedBinner(**params).fit(np.arange(60.0).reshape(-1, 1), y)
    assert "\n" not in str(raised.value) and len(str(raised.value)) < 200


@pytest.mark.parametrize(
    "huge, unlimited",
    [
        ({"max_n_bins": 2**64, "min_bin_size": 5}, {"max_n_bins": None, "min_bin_size": 5}),
        ({"max_n_prebins": 2**64, "min_prebin_size": 5},
         {"max_n_prebins": None, "min_prebin_size": 5}),
        ({"min_bin_size": 2**63}, {"min_bin_size": 300}),
        ({"min_bin_size": 2**64}, {"min_bin_size": 300}),
    ],
)
def test_limits_beyond_the_sample_count_mean_no_limit(huge, unlimited):
    """The native limits are 64-bit unsigned: a larger int, or twice a bin size of 2**63,
    would not reach them intact."""
    X, y = noisy_table(300)
    binner = SupervisedBinner(**huge).fit(X[["age"]], y)
    expected = SupervisedBinner(**unlimited).fit(X[["age"]], y)
    np.testing.assert_array_equal(binner.bin_edges_["age"], expected.bin_edges_["age"])


def test_text_column_that_is_not_listed_names_the_remedy():
    X = np.array([["a", 1.0], ["b", 2.0]], dtype=object)
    with pytest.raises(ValueError, match="column 'x0' is not numeric.*categorical_features"):
        SupervisedBinner().fit(X, [0, 1])


def test_parallel_fit_pickle_and_clone_keep_the_bins():
    X, y = noisy_table()
    serial = SupervisedBinner(max_n_bins=6, output="woe").fit(X, y)
    parallel = SupervisedBinner(max_n_bins=6, output="woe", n_jobs=2).fit(X, y)
    restored = pickle.loads(pickle.dumps(parallel))
    np.testing.assert_array_equal(restored.transform(X), serial.transform(X))
    assert restored.information_value_ == serial.information_value_
    assert clone(serial).get_params() == serial.get_params()


def test_plot_binning_draws_counts_and_rates(tmp_path):
    pytest.importorskip("matplotlib")
    import matplotlib

    matplotlib.use("Agg")
    X, y = noisy_table()
    binner = SupervisedBinner(max_n_bins=5).fit(X, y)
    ax = binner.plot_binning("age")
    assert [bar.get_height() for bar in ax.patches] == binner.binning_table("age")[
        "count"
    ].iloc[:-1].tolist()
    regular = binner.binning_table("age")["event_rate"].iloc[: binner.n_bins_[0] - 1]
    np.testing.assert_allclose(ax.figure.axes[1].lines[0].get_ydata(), regular)
    ax.figure.savefig(tmp_path / "age.png")
    matplotlib.pyplot.close(ax.figure)


def test_plot_binning_without_matplotlib_says_what_to_install(monkeypatch):
    X, y = noisy_table(200)
    binner = SupervisedBinner().fit(X, y)
    monkeypatch.setitem(sys.modules, "matplotlib.pyplot", None)
    with pytest.raises(ImportError, match=r"orvex\[plot\]"):
        binner.plot_binning(0)


def expected_failed_checks(estimator):
    # The optimal solver's pre-bins are the leaves of the same tree: on the check's 15 rows
    # they differ, and a pure bin they allow can tell them apart.
    reason = (
        "the tree's minimum bin size (the pre-bins' too) counts samples, not weight (as "
        "min_samples_leaf of scikit-learn's trees), so repeating a sample is not the same as "
        "weighting it"
    )
    return {"check_sample_weight_equivalence_on_dense_data": reason}


@parametrize_with_checks(
    [SupervisedBinner(), SupervisedBinner(output="onehot"), SupervisedBinner(min_bin_size=1),
     SupervisedBinner(selection={"top_k": 1, "rank_by": "hhi"}), SupervisedBinner(solver="tree")],
    expected_failed_checks=expected_failed_checks,
)
def test_sklearn_estimator_checks(estimator, check):
    check(estimator)
