"""optimal_cuts against brute force: on small columns every contiguous merge (2**(n - 1) cut
lists) is scored and checked against every constraint by an independent NumPy/SciPy
recomputation, and the optimiser must reach the best objective with cuts that meet them all, or
report the infeasibility and name a constraint that is really to blame."""

import itertools
import math
import re

import numpy as np
import pytest
from scipy.special import xlogy
from scipy.stats import chi2_contingency, norm

from orvex.binning.optimal import optimal_cuts

TRENDS = [None, "ascending", "descending", "concave", "convex", "peak", "valley", "auto",
          "auto_asc_desc"]
AUTO_CHOICES = {"auto": ["ascending", "descending", "peak", "valley"],
                "auto_asc_desc": ["ascending", "descending"]}
SMOOTHING = 0.5  # the weight that stands in for a class a bin lacks, in its WoE
DIVERGENCES = {
    "iv": lambda p, q, woe: (p - q) * woe,
    "js": lambda p, q, woe: 0.5 * (xlogy(p, 2 * p / (p + q)) + xlogy(q, 2 * q / (p + q))),
    "hellinger": lambda p, q, woe: 0.5 * (np.sqrt(p) - np.sqrt(q)) ** 2,
    "triangular": lambda p, q, woe: (p - q) ** 2 / (p + q),
}
NO_LIMITS = {}


def merges(n):
    for k in range(n):
        yield from (list(c) for c in itertools.combinations(range(1, n), k))


def bins_of(statistics, cuts):
    edges = [0, *cuts, len(statistics)]
    return np.array([statistics[a:b].sum(axis=0) for a, b in itertools.pairwise(edges)])


def trend_holds(trend, rates):
    steps = np.diff(rates)
    if trend in (None, "none"):
        return True
    if trend == "ascending":
        return bool(np.all(steps > 0))
    if trend == "descending":
        return bool(np.all(steps < 0))
    if trend in ("peak", "valley"):
        up, down = (steps > 0, steps < 0) if trend == "peak" else (steps < 0, steps > 0)
        return any(up[:k].all() and down[k:].all() for k in range(len(steps) + 1))
    curvature = [(rates[i + 1] - rates[i], rates[i] - rates[i - 1])
                 for i in range(1, len(rates) - 1)]
    if trend == "concave":
        return all(after <= before for after, before in curvature)
    return all(after >= before for after, before in curvature)


def violations(statistics, target, cuts, limits, trend):
    """The constraints the merge at `cuts` breaks (empty when it meets them all)."""
    bins = bins_of(statistics, cuts)
    binary = target == "binary"
    by_class = target != "continuous"
    weight = bins.sum(axis=1) if by_class else bins[:, 0]
    broken = []
    if not (weight > 0).all():
        return ["empty"]
    share = weight / weight.sum()
    rates = bins[:, 1] / weight  # unused for several classes, which take no rate constraint
    checks = {
        "min_n_bins": len(bins) >= limits.get("min_n_bins", 1),
        "max_n_bins": len(bins) <= limits.get("max_n_bins", math.inf),
        "min_bin_size": (share >= limits.get("min_bin_size", 0)).all(),
        "max_bin_size": (share <= limits.get("max_bin_size", 1)).all(),
        "min_bin_n_event": (bins[:, 1] >= limits.get("min_bin_n_event", 0)).all(),
        "min_bin_n_nonevent": (bins[:, 0] >= limits.get("min_bin_n_nonevent", 0)).all(),
        "monotonic_trend": trend_holds(trend, rates),
        "min_event_rate_diff": (np.abs(np.diff(rates))
                                >= limits.get("min_event_rate_diff", 0)).all(),
    }
    if "max_pvalue" in limits:
        test = chi_square_pvalue if binary else z_test_pvalue
        checks["max_pvalue"] = all(test(bins[i], bins[i + 1]) <= limits["max_pvalue"]
                                   for i in range(len(bins) - 1))
    if not binary:
        for name in ("min_bin_n_event", "min_bin_n_nonevent"):
            checks[name] = True
    return [name for name, ok in checks.items() if not ok]


def chi_square_pvalue(left, right):
    table = np.array([left[:2], right[:2]])
    if not table.sum(axis=0).all():  # two pure bins of one class: nothing tells them apart
        return 1.0
    return chi2_contingency(table, correction=False).pvalue


def z_test_pvalue(left, right):
    """Two-sided z-test of two bins' means (weight, sum, sum of squares), each mean's variance
    the bin's variance over its weight."""
    means = np.array([left[1] / left[0], right[1] / right[0]])
    variances = np.array([left[2] / left[0], right[2] / right[0]]) - means**2
    spread = np.maximum(variances, 0) @ (1 / np.array([left[0], right[0]]))
    gap = abs(means[1] - means[0])
    if spread <= 0:
        return 0.0 if gap > 0 else 1.0
    return 2 * norm.sf(gap / np.sqrt(spread))


def score(statistics, target, divergence, cuts):
    """What the optimiser maximises: the divergence (for several classes, the sum of each
    class's against the rest), or sum^2 / weight over the bins."""
    bins = bins_of(statistics, cuts)
    if target == "multiclass":
        rest = bins.sum(axis=1, keepdims=True) - bins
        totals, rest_totals = statistics.sum(axis=0), statistics.sum() - statistics.sum(axis=0)
        return float(class_pair_terms(divergence, rest, bins, rest_totals, totals).sum())
    if target == "binary":
        totals = statistics[:, :2].sum(axis=0)
        return float(class_pair_terms(divergence, bins[:, 0], bins[:, 1], *totals).sum())
    return float((bins[:, 1] ** 2 / bins[:, 0]).sum())


def class_pair_terms(divergence, non_event, event, non_event_total, event_total):
    """Every bin's term from its non-event and event weights; a lacking class counts as
    SMOOTHING in the WoE, as the binner's weight_of_evidence has it."""
    p, q = non_event / non_event_total, event / event_total
    woe = np.log(np.where(non_event > 0, non_event, SMOOTHING) / non_event_total
                 / (np.where(event > 0, event, SMOOTHING) / event_total))
    return DIVERGENCES[divergence](p, q, woe)


def brute_force(statistics, target, divergence, limits, trend):
    """The best score over every merge meeting the constraints, with its trend; None if none."""
    best = None
    for choice in AUTO_CHOICES.get(trend, [trend]):
        for cuts in merges(len(statistics)):
            if not violations(statistics, target, cuts, limits, choice):
                value = score(statistics, target, divergence, cuts)
                best = value if best is None else max(best, value)
    return best


def random_binary(rng, n):
    counts = rng.integers(0, 7, size=(n, 2)).astype(np.float64)
    counts[rng.random((n, 2)) < 0.2] = 0.0  # empty classes in some fine bins
    counts[rng.integers(n), 0] += 1
    counts[rng.integers(n), 1] += 1
    return counts


def random_continuous(rng, n):
    rows = []
    for _ in range(n):
        values = rng.normal(rng.normal(0, 2), 1, size=rng.integers(0, 4))
        rows.append([len(values), values.sum(), (values ** 2).sum()])
    rows[rng.integers(n)][0] += 1  # a positive total weight
    return np.array(rows)


def random_multiclass(rng, n, n_classes=3):
    counts = rng.integers(0, 6, size=(n, n_classes)).astype(np.float64)
    counts[rng.random((n, n_classes)) < 0.2] = 0.0
    counts[rng.integers(n, size=n_classes), np.arange(n_classes)] += 1
    return counts


def random_limits(rng, binary):
    draws = {
        "min_n_bins": lambda: int(rng.integers(1, 5)),
        "max_n_bins": lambda: int(rng.integers(1, 7)),
        "min_bin_size": lambda: float(rng.uniform(0, 0.3)),
        "max_bin_size": lambda: float(rng.uniform(0.3, 1)),
        "min_event_rate_diff": lambda: float(rng.uniform(0, 0.2)),
    }
    if binary:
        draws |= {"min_bin_n_event": lambda: float(rng.integers(0, 6)),
                  "min_bin_n_nonevent": lambda: float(rng.integers(0, 6))}
    draws["max_pvalue"] = lambda: float(rng.uniform(0.05, 0.9))
    limits = {name: draw() for name, draw in draws.items() if rng.random() < 0.3}
    if limits.get("max_n_bins", math.inf) < limits.get("min_n_bins", 1):
        limits["max_n_bins"] = limits["min_n_bins"]
    return limits


@pytest.mark.parametrize("n_classes", [3, 4])
def test_multiclass_matches_brute_force(n_classes):
    rng = np.random.default_rng([n_classes, 5])
    for case in range(60):
        statistics = random_multiclass(rng, int(rng.integers(1, 10)), n_classes)
        limits = {name: value for name, value in random_limits(rng, False).items()
                  if name in ("min_n_bins", "max_n_bins", "min_bin_size", "max_bin_size")}
        check_against_brute_force(statistics, "multiclass", list(DIVERGENCES)[case % 4], limits,
                                  None)


def check_against_brute_force(statistics, target, divergence, limits, trend):
    best = brute_force(statistics, target, divergence, limits, trend)
    if best is None:
        with pytest.raises(ValueError, match="no merge of the") as raised:
            optimal_cuts(statistics, target=target, divergence=divergence,
                         monotonic_trend=trend, **limits)
        blamed = re.search(r"meets (\w+)=\S+ together with the other", str(raised.value))
        if blamed:  # lifting the named constraint alone must let a merge exist
            lifted = {k: v for k, v in limits.items() if k != blamed[1]}
            lifted_trend = None if blamed[1] == "monotonic_trend" else trend
            assert brute_force(statistics, target, divergence, lifted, lifted_trend) is not None
        return
    result = optimal_cuts(statistics, target=target, divergence=divergence,
                          monotonic_trend=trend, **limits)
    cuts = result.cuts.tolist()
    assert cuts == sorted(set(cuts)) and all(0 < c < len(statistics) for c in cuts)
    followed = result.monotonic_trend if trend in AUTO_CHOICES else trend
    assert followed in AUTO_CHOICES.get(trend, [trend])
    assert violations(statistics, target, cuts, limits, followed) == []
    reached = score(statistics, target, divergence, cuts)
    assert reached == pytest.approx(best, rel=1e-12, abs=1e-300)
    if target != "continuous":
        assert result.objective == pytest.approx(best, rel=1e-12)
    else:
        within = statistics[:, 2].sum() - reached
        assert result.objective == pytest.approx(within, abs=1e-9 * statistics[:, 2].sum())


@pytest.mark.parametrize("trend", TRENDS, ids=str)
@pytest.mark.parametrize("target", ["binary", "continuous"])
def test_matches_brute_force(target, trend):
    rng = np.random.default_rng([TRENDS.index(trend), target == "binary"])
    for case in range(40):
        n = int(rng.integers(1, 11))
        binary = target == "binary"
        statistics = random_binary(rng, n) if binary else random_continuous(rng, n)
        divergence = list(DIVERGENCES)[case % 4]
        check_against_brute_force(statistics, target, divergence,
                                  random_limits(rng, binary), trend)


@pytest.mark.parametrize("divergence", list(DIVERGENCES))
def test_unconstrained_binary_matches_brute_force_on_weights(divergence):
    # Non-integer weights and twelve fine bins, without constraints: the optimum of the plain
    # divergence (which never falls when a bin is split, so the grid itself, unless a bin has an
    # empty class) must still be reached.
    rng = np.random.default_rng(7)
    for _ in range(5):
        statistics = rng.gamma(1.0, size=(12, 2)) * (rng.random((12, 2)) < 0.8)
        statistics[0] += 1.0
        check_against_brute_force(statistics, "binary", divergence, NO_LIMITS, None)


@pytest.mark.parametrize("statistics, target, options, message", [
    ([[3, 1], [1, 3]], "binary", {"min_n_bins": 3}, "meets min_n_bins=3 together"),
    ([[3, 1], [1, 3]], "binary", {"min_n_bins": 2, "max_n_bins": 1},
     "max_n_bins must be at least min_n_bins"),
    ([[3, 0], [1, 0]], "binary", {}, "the event weight must have a positive total"),
    ([[3, -1], [1, 3]], "binary", {}, "weights must be >= 0"),
    ([[3, np.nan], [1, 3]], "binary", {}, "every entry must be finite"),
    ([[1, 2, 4]], "binary", {}, r"shape \(n_fine_bins, 2\)"),
    ([[1, 2]], "continuous", {}, r"shape \(n_fine_bins, 3\)"),
    (np.zeros((0, 2)), "binary", {}, "at least one fine bin"),
    (np.ones((2049, 2)), "binary", {}, r"at most 2048 fine bins are merged \(got 2049\)"),
    ([[1, 2, 4]], "continuous", {"min_bin_n_event": 1}, "apply to a binary target only"),
    ([[1, 2]], "multiclass", {}, r"at least 3 classes \(got 2\)"),
    ([[1, 2, 4], [2, 1, 1]], "multiclass", {"monotonic_trend": "ascending"},
     "need a binary or continuous target"),
    ([[1, 2, 0], [2, 1, 0]], "multiclass", {}, "the weight of a class must have a positive"),
    ([[3, 1], [1, 3]], "binary", {"min_bin_size": 0.6, "max_bin_size": 0.5},
     "min_bin_size must be at most max_bin_size"),
    ([[3, 1], [1, 3]], "binary", {"monotonic_trend": "up"}, "monotonic_trend"),
])
def test_rejects_bad_input(statistics, target, options, message):
    with pytest.raises(ValueError, match=message):
        optimal_cuts(np.asarray(statistics, dtype=np.float64), target=target, **options)


def test_lists_every_constraint_when_none_alone_is_to_blame():
    # Two fine bins can give neither three bins nor bins of at most 40% of the weight: lifting
    # one of the two constraints leaves the other unmet.
    statistics = np.array([[3.0, 1.0], [1.0, 3.0]])
    with pytest.raises(ValueError, match="meets the constraints min_n_bins=3, max_bin_size=0.4 "):
        optimal_cuts(statistics, min_n_bins=3, max_bin_size=0.4)
