"""SupervisedBinner's optimal solver against brute force: every merge of a column's pre-bins (or
every grouping of its levels contiguous in event-rate order) enumerated with NumPy, the best that
meets the constraints taken, its IV or squared error compared with the binner's."""

import itertools

import numpy as np
import pandas as pd
import pytest

from orvex.binning import SupervisedBinner


def contiguous_merges(n):
    """Every merge of n fine bins: the group of each fine bin."""
    for mask in itertools.product([False, True], repeat=n - 1):
        yield np.concatenate([[0], np.cumsum(mask)])


def follows(rates, trend):
    steps = np.diff(rates)
    if trend is None:
        return True
    if trend == "ascending":
        return bool((steps > 0).all())
    if trend == "descending":
        return bool((steps < 0).all())
    # Peak: strictly up, then strictly down (either part may be empty); valley the mirror.
    signed = steps if trend == "peak" else -steps
    turned = np.cumsum(signed < 0) > 0
    return bool((signed != 0).all() and (signed[turned] < 0).all())


def best_merge(fine, trends, *, binary=True, max_n_bins=None, min_share=0.0, max_share=1.0,
               min_diff=0.0):
    """The best objective over all merges of the fine bins' statistics (columns: non-event and
    event weight, or weight, sum and sum of squares) that meet the constraints: IV to maximise,
    or within-bin squared error (negated) for a continuous target."""
    best = -np.inf
    for groups in contiguous_merges(len(fine)):
        sums = np.array([fine[groups == g].sum(axis=0) for g in range(groups[-1] + 1)])
        weight = sums[:, 0] + sums[:, 1] if binary else sums[:, 0]
        share = weight / weight.sum()
        if max_n_bins and len(sums) > max_n_bins:
            continue
        if (share < min_share).any() or (share > max_share).any():
            continue
        rates = sums[:, 1] / weight
        if (np.abs(np.diff(rates)) < min_diff).any():
            continue
        if not any(follows(rates, trend) for trend in trends):
            continue
        if binary:
            objective = information_value(sums[:, 0], sums[:, 1])
        else:
            objective = -float(np.sum(sums[:, 2] - sums[:, 1] ** 2 / sums[:, 0]))
        best = max(best, objective)
    return best


def information_value(non_event, event):
    """IV of bins from their class weights, a class a bin lacks counting as half a sample in
    its WoE (so a pure bin has a finite one)."""
    p, q = non_event / non_event.sum(), event / event.sum()
    smoothed = (np.where(non_event > 0, non_event, 0.5) / non_event.sum()
                / (np.where(event > 0, event, 0.5) / event.sum()))
    return float(np.sum((p - q) * np.log(smoothed)))


def fine_statistics(x, y, edges, binary):
    fine = np.searchsorted(edges, x.astype(np.float32).astype(np.float64), side="left")
    n = len(edges) + 1
    if binary:
        return np.column_stack([np.bincount(fine, y == 0, n), np.bincount(fine, y == 1, n)])
    return np.column_stack([np.bincount(fine, minlength=n), np.bincount(fine, y, n),
                            np.bincount(fine, y**2, n)])


@pytest.fixture(scope="module")
def wave():
    """A non-monotone signal: the event rate (and the mean) rises, dips and rises again."""
    rng = np.random.default_rng(11)
    x = rng.uniform(0, 10, 1500).round(2)
    signal = 0.2 + 0.05 * x - 0.2 * np.exp(-((x - 5) ** 2))
    return x, (rng.uniform(size=x.size) < signal).astype(int), signal + rng.normal(0, 0.2, x.size)


TRENDS = {None: [None], "ascending": ["ascending"], "descending": ["descending"],
          "peak": ["peak"], "valley": ["valley"],
          "auto": ["ascending", "descending", "peak", "valley"]}
CONSTRAINTS = [
    dict(),
    dict(max_n_bins=3),
    dict(min_bin_size=0.15, max_bin_size=0.45),
    dict(min_event_rate_diff=0.04),
]


@pytest.mark.parametrize("trend", TRENDS)
@pytest.mark.parametrize("constraints", CONSTRAINTS, ids=lambda c: ",".join(c) or "none")
@pytest.mark.parametrize("target", ["binary", "continuous"])
def test_numeric_bins_are_the_best_merge_of_the_prebins(wave, trend, constraints, target):
    x, events, amounts = wave
    y = events if target == "binary" else amounts
    prebins = SupervisedBinner(solver="tree", max_n_bins=9, min_bin_size=0.04)
    prebins.fit(x.reshape(-1, 1), y)
    settings = dict(max_n_bins=None, min_bin_size=0.01, max_n_prebins=9, min_prebin_size=0.04)
    binner = SupervisedBinner(**{**settings, **constraints}, monotonic_trend=trend)
    if target == "continuous" and constraints.get("min_event_rate_diff"):
        binner.set_params(min_event_rate_diff=0.02)
    try:
        binner.fit(x.reshape(-1, 1), y)
    except ValueError as error:
        assert "column 'x0'" in str(error)
        fitted = None
    else:
        fitted = binner.bin_edges_["x0"]
    edges = prebins.bin_edges_["x0"]
    fine = fine_statistics(x, y, edges, target == "binary")
    limits = dict(max_n_bins=constraints.get("max_n_bins"),
                  min_share=constraints.get("min_bin_size", 0.01),
                  max_share=constraints.get("max_bin_size", 1.0),
                  min_diff=binner.min_event_rate_diff)
    expected = best_merge(fine, TRENDS[trend], binary=target == "binary", **limits)
    if fitted is None:
        assert expected == -np.inf
        return
    assert set(fitted) <= set(edges)
    table = binner.binning_table(0).iloc[: len(fitted) + 1]
    if target == "binary":
        assert binner.information_value_["x0"] == pytest.approx(expected, rel=1e-9, abs=1e-12)
    else:
        error = float(((table["std"] ** 2) * table["weight"]).sum())
        assert -error == pytest.approx(expected, rel=1e-9)


def test_user_splits_are_the_prebins_that_get_merged(wave):
    x, y, _ = wave
    splits = [1.0, 2.5, 4.0, 4.5, 5.0, 5.5, 7.0, 8.5]
    binner = SupervisedBinner(max_n_bins=4, monotonic_trend="ascending",
                              user_splits={"x0": splits}).fit(x.reshape(-1, 1), y)
    fitted = binner.bin_edges_["x0"]
    assert set(fitted) <= set(splits)
    expected = best_merge(fine_statistics(x, y, np.array(splits), True), ["ascending"],
                          max_n_bins=4, min_share=0.05)
    assert binner.information_value_["x0"] == pytest.approx(expected, rel=1e-9)
    # The same splits through column_params.
    per_column = SupervisedBinner(max_n_bins=4, monotonic_trend="ascending",
                                  column_params={"x0": {"user_splits": splits}})
    np.testing.assert_array_equal(per_column.fit(x.reshape(-1, 1), y).bin_edges_["x0"], fitted)
    # A column the splits do not name keeps its own pre-bins.
    table = np.column_stack([x, x[::-1]])
    both = SupervisedBinner(max_n_bins=4, user_splits={"x0": splits}).fit(table, y)
    alone = SupervisedBinner(max_n_bins=4).fit(table[:, [1]], y)
    np.testing.assert_array_equal(both.bin_edges_["x1"], alone.bin_edges_["x0"])


@pytest.mark.parametrize("solver", ["optimal", "tree"])
def test_a_column_the_classes_part_perfectly_keeps_its_split(solver):
    # Every bin of the split is pure: its WoE is finite only through the smoothing, and the
    # optimal solver must still prefer it to the single bin of IV 0, as the tree does.
    x = np.arange(-50.0, 50.0)
    y = (x < 0).astype(int)
    binner = SupervisedBinner(solver=solver).fit(x.reshape(-1, 1), y)
    assert binner.bin_edges_["x0"].tolist() == [-0.5]
    assert binner.information_value_["x0"] == pytest.approx(
        information_value(np.array([0.0, 50.0]), np.array([50.0, 0.0])), rel=1e-12)


def level_table(seed, rates, counts):
    rng = np.random.default_rng(seed)
    levels = np.repeat([f"L{k}" for k in range(len(rates))], counts)
    y = (rng.uniform(size=len(levels)) < np.repeat(rates, counts)).astype(int)
    order = rng.permutation(len(levels))
    return pd.DataFrame({"c": levels[order]}), y[order]


@pytest.mark.parametrize(
    "rates, counts, settings",
    [
        ([0.1, 0.5, 0.2, 0.3, 0.12, 0.7], [200, 60, 150, 90, 30, 20], dict(min_bin_size=0.05)),
        ([0.4, 0.1, 0.25, 0.3, 0.6, 0.05, 0.2], [100] * 7, dict(max_n_bins=3)),
        ([0.3, 0.1, 0.5, 0.2, 0.35, 0.15], [300, 300, 10, 10, 15, 200],
         dict(min_bin_size=0.1, max_bin_size=0.6)),
    ],
)
def test_levels_are_grouped_as_the_best_partition_in_event_rate_order(rates, counts, settings):
    X, y = level_table(len(counts), rates, counts)
    binner = SupervisedBinner(**settings).fit(X, y)
    codes, levels = pd.factorize(X["c"])
    fine = np.column_stack([np.bincount(codes, y == 0), np.bincount(codes, y == 1)])
    order = np.argsort(fine[:, 1] / fine.sum(axis=1), kind="stable")
    expected = best_merge(fine[order], [None], max_n_bins=settings.get("max_n_bins"),
                          min_share=settings.get("min_bin_size", 0.05),
                          max_share=settings.get("max_bin_size", 1.0))
    assert binner.information_value_["c"] == pytest.approx(expected, rel=1e-9)
    # Every bin is a run of the event-rate order, and the bins ascend in rate.
    position = {levels[k]: p for p, k in enumerate(order)}
    runs = [sorted(position[c] for c in group) for group in binner.bin_categories_["c"]]
    assert [p for run in runs for p in run] == list(range(len(levels)))
    rates_out = binner.binning_table("c")["event_rate"].iloc[: len(runs)]
    assert (np.diff(rates_out) > 0).all()


def test_rare_levels_below_cat_cutoff_share_one_bin():
    rates = [0.1, 0.3, 0.5, 0.05, 0.6, 0.2, 0.4]
    counts = [400, 300, 300, 12, 15, 20, 10]
    X, y = level_table(3, rates, counts)
    binner = SupervisedBinner(cat_cutoff=0.03, min_bin_size=0.02).fit(X, y)
    rare = {"L3", "L4", "L5", "L6"}
    holding = [group for group in binner.bin_categories_["c"] if rare & set(group)]
    assert len(holding) == 1 and rare <= set(holding[0])
    # Without the cutoff the rare levels go their own ways, by their own rates.
    free = SupervisedBinner(min_bin_size=0.01).fit(X, y)
    assert len([g for g in free.bin_categories_["c"] if rare & set(g)]) > 1


def test_user_groups_of_levels_are_the_prebins_that_get_merged():
    X, y = level_table(4, [0.05, 0.5, 0.1, 0.45, 0.3, 0.2], [300, 200, 300, 200, 250, 250])
    groups = [["L0", "L3"], ["L1", "L2", "unseen"]]  # groups across the rate order
    binner = SupervisedBinner(user_splits={"c": groups}).fit(X, y)
    bins = binner.transform(X)[:, 0]
    assert len({bins[X["c"] == level].item(0) for level in groups[0]}) == 1
    assert len({bins[X["c"] == level].item(0) for level in groups[1][:2]}) == 1
    # The four pre-bins (two groups, L4 and L5 alone) in event-rate order, merged at best.
    pre = [X["c"].isin(g).to_numpy() for g in [*groups, ["L4"], ["L5"]]]
    fine = np.array([[np.sum(rows & (y == 0)), np.sum(rows & (y == 1))] for rows in pre])
    fine = fine[np.argsort(fine[:, 1] / fine.sum(axis=1), kind="stable")]
    assert binner.information_value_["c"] == pytest.approx(
        best_merge(fine, [None], min_share=0.05), rel=1e-12)
    with pytest.raises(ValueError, match="column 'c' name the level 'L1' in two groups"):
        SupervisedBinner(user_splits={"c": [["L1"], ["L2", "L1"]]}).fit(X, y)
    with pytest.raises(ValueError, match="column 'c' must be groups"):
        SupervisedBinner(user_splits={"c": ["L1", "L2"]}).fit(X, y)


def test_unseen_categories_go_to_the_missing_bin_or_raise():
    X, y = level_table(5, [0.1, 0.4, 0.2], [100, 100, 100])
    probe = pd.DataFrame({"c": ["L1", "moon", None, "sun", "moon"]})
    binner = SupervisedBinner().fit(X, y)
    bins = binner.transform(probe)[:, 0]
    assert bins[1] == bins[2] == bins[3] == binner.n_bins_[0] - 1
    strict = SupervisedBinner(unseen="raise", special_values={"c": ["sun"]}).fit(X, y)
    with pytest.raises(ValueError, match=r"column 'c' holds categories unseen in training: "
                                         r"\['moon'\]"):
        strict.transform(probe)
    assert strict.transform(probe.iloc[[0, 2, 3]])[:, 0].tolist() == [
        binner.transform(probe.iloc[[0]])[0, 0], strict.n_bins_[0] - 1, strict.n_bins_[0] - 2]


@pytest.mark.parametrize(
    "params, message",
    [
        (dict(min_n_bins=5, max_n_prebins=3), r"column 'x0': .*min_n_bins"),
        (dict(min_bin_n_event=700), r"column 'x0': .*min_bin_n_event"),
        (dict(user_splits={"x0": [1.0, np.nan]}), r"user_splits of column 'x0'.*finite"),
    ],
)
def test_constraints_no_merge_meets_name_the_column(wave, params, message):
    x, y, _ = wave
    with pytest.raises(ValueError, match=message):
        SupervisedBinner(**params).fit(x.reshape(-1, 1), y)


def one_vs_rest_iv(class_weight):
    rest = class_weight.sum(axis=1, keepdims=True) - class_weight
    return sum(information_value(rest[:, k], class_weight[:, k])
               for k in range(class_weight.shape[1]))


@pytest.mark.parametrize("max_n_bins", [None, 3])
def test_multiclass_bins_are_the_best_merge_by_one_vs_rest_iv(wave, max_n_bins):
    x, _, amounts = wave
    y = np.digitize(amounts, [0.3, 0.5, 0.7])
    prebins = SupervisedBinner(solver="tree", max_n_bins=8, min_bin_size=0.05)
    edges = prebins.fit(x.reshape(-1, 1), y).bin_edges_["x0"]
    binner = SupervisedBinner(max_n_bins=max_n_bins, max_n_prebins=8).fit(x.reshape(-1, 1), y)
    fitted = binner.bin_edges_["x0"]
    assert set(fitted) <= set(edges)
    fine = np.searchsorted(edges, x.astype(np.float32).astype(np.float64), side="left")
    counts = np.stack([np.bincount(fine, y == k, len(edges) + 1) for k in range(4)], axis=1)
    best = max(one_vs_rest_iv(np.array([counts[g == k].sum(axis=0) for k in range(g[-1] + 1)]))
               for g in contiguous_merges(len(counts))
               if (max_n_bins is None or g[-1] < max_n_bins)
               and all(counts[g == k].sum() >= 0.05 * len(y) for k in range(g[-1] + 1)))
    bins = binner.transform(x.reshape(-1, 1))[:, 0]
    ours = np.stack([np.bincount(bins, y == k, len(fitted) + 1) for k in range(4)], axis=1)
    assert one_vs_rest_iv(ours) == pytest.approx(best, rel=1e-9)


def test_multiclass_levels_are_merged_at_best_in_some_class_order():
    # Class 1 is what sets L0, L1 apart from L2, L3, class 2 what sets L0, L2 apart from
    # L1, L3: the best merge lies along one class's order.
    rng = np.random.default_rng(5)
    shares = {"L0": [0.2, 0.7, 0.1], "L1": [0.5, 0.45, 0.05], "L2": [0.4, 0.1, 0.5],
              "L3": [0.8, 0.05, 0.15], "L4": [0.3, 0.3, 0.4]}
    levels = np.repeat(list(shares), 300)
    y = np.concatenate([rng.choice(3, 300, p=p) for p in shares.values()])
    X = pd.DataFrame({"c": levels})
    binner = SupervisedBinner(max_n_bins=3).fit(X, y)
    counts = np.array([np.bincount(y[levels == level], minlength=3) for level in shares])
    best = -np.inf
    for k in range(3):
        ordered = counts[np.argsort(counts[:, k] / counts.sum(axis=1), kind="stable")]
        best = max(best, *(one_vs_rest_iv(np.array([ordered[g == b].sum(axis=0)
                                                    for b in range(g[-1] + 1)]))
                           for g in contiguous_merges(5) if g[-1] < 3))
    bins = binner.transform(X)[:, 0]
    ours = np.stack([np.bincount(bins, y == k, 4) for k in range(3)], axis=1)[:3]
    assert one_vs_rest_iv(ours) == pytest.approx(best, rel=1e-12)
    tree = SupervisedBinner(solver="tree", max_n_bins=3).fit(X, y).transform(X)[:, 0]
    theirs = np.stack([np.bincount(tree, y == k, 4) for k in range(3)], axis=1)[:3]
    assert one_vs_rest_iv(ours) >= one_vs_rest_iv(theirs)


def test_verbose_draws_a_bar_over_the_columns(wave, capsys):
    x, y, _ = wave
    X = np.column_stack([x, x[::-1]])
    SupervisedBinner(verbose=True).fit(X, y)
    drawn = capsys.readouterr().err
    assert "binning columns [" in drawn and "2/2" in drawn and drawn.endswith("\n")
    SupervisedBinner().fit(X, y)
    assert capsys.readouterr().err == ""


def test_many_levels_are_prebinned_along_their_event_rate_order():
    rng = np.random.default_rng(8)
    n_levels = 300
    rates = rng.uniform(0.05, 0.6, n_levels)
    X, y = level_table(4, rates, rng.integers(5, 40, n_levels))
    binner = SupervisedBinner(max_n_bins=6).fit(X, y)
    codes, levels = pd.factorize(X["c"])
    observed = np.bincount(codes, y) / np.bincount(codes)
    position = {levels[k]: p for p, k in enumerate(np.argsort(observed, kind="stable"))}
    runs = [sorted(position[c] for c in group) for group in binner.bin_categories_["c"]]
    assert 2 <= len(runs) <= 6
    assert [p for run in runs for p in run] == list(range(n_levels))
