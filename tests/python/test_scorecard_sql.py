"""The scorecard's SQL expression run inside SQLite and PostgreSQL, and its points as JSON: the
scores must be those of Scorecard.score bit for bit, on rows at, beside and between the float32
roundings of every cut point (for dates and durations, the microseconds around them), with
missing, infinite, special and unseen values and names that need quoting."""

import json
import sqlite3
import warnings

import numpy as np
import pandas as pd
import pytest

from orvex.binning import Scorecard, ScorecardPoints, SupervisedBinner

AGE = 'age "years"'
REGION = "home's region"
# Whole seconds over a year, so the time axis counts seconds, which float32 rounds beyond 2**24.
OPENED_FROM = pd.Timestamp("2019-01-01")
SECONDS_A_YEAR = 365 * 86_400
TIME_COLUMNS = ["opened", "paid"]
COLUMNS = [AGE, "balance", REGION, "grade", "insured", *TIME_COLUMNS, "wait"]


@pytest.fixture(scope="module")
def card_and_rows():
    rng = np.random.default_rng(7)
    n = 3000
    X = pd.DataFrame({
        AGE: rng.normal(40, 12, n),
        "balance": rng.lognormal(1, 1, n),
        REGION: rng.choice(["north", "south", "o'hare", 'say "east"', "n/a"], n).astype(object),
        # Numbers of two kinds in one column, which a database holds as one numeric column.
        "grade": pd.Series(rng.choice(np.array([1, 2, 3, 2.5, -1], dtype=object), n)),
        "insured": pd.Series(rng.choice(np.array([True, False, None], dtype=object), n)),
        "opened": OPENED_FROM + pd.to_timedelta(rng.integers(0, SECONDS_A_YEAR, n), unit="s"),
        # Paris time, whose offset changes twice in the year.
        "paid": (OPENED_FROM + pd.to_timedelta(rng.integers(0, SECONDS_A_YEAR, n), unit="s")
                 ).tz_localize("Europe/Paris", nonexistent="shift_forward",
                               ambiguous="NaT"),
        "wait": pd.to_timedelta(rng.integers(-600, 3000, n), unit="min"),
    })
    X.loc[rng.random(n) < 0.05, AGE] = np.nan
    X.loc[rng.random(n) < 0.05, "balance"] = -999.0
    X.loc[rng.random(n) < 0.05, "grade"] = np.nan
    for name in ["opened", "paid", "wait"]:
        X.loc[rng.random(n) < 0.05, name] = pd.NaT
    X = X.astype({"opened": "datetime64[us]", "paid": "datetime64[us, Europe/Paris]",
                  "wait": "timedelta64[us]"})
    logit = 0.04 * (X[AGE].fillna(40) - 40) - 0.4 * np.log(X["balance"].clip(0.1))
    logit += X[REGION].map({"north": -0.7, "south": 0.0, "o'hare": 0.4, 'say "east"': 0.9,
                            "n/a": 0.2})
    logit += 0.3 * X["grade"].astype(float).fillna(0) - 1.5 * X["opened"].dt.quarter.fillna(2) / 4
    logit += X["insured"].map({True: -0.5, False: 0.5}).fillna(0)
    logit += X["paid"].dt.month.fillna(6).to_numpy() / 12 - X["wait"].dt.days.fillna(0)
    y = (rng.random(n) < 1 / (1 + np.exp(-logit))).astype(int)
    specials = {"balance": [-999.0], REGION: ["n/a"], "grade": [-1],
                "opened": [pd.Timestamp("2019-07-01")], "wait": [pd.Timedelta(0)]}
    binner = SupervisedBinner(special_values=specials, max_n_bins=8, min_bin_size=0.02)
    card = Scorecard(binner).fit(X, y)
    return card, pd.concat([X, boundary_rows(card, rng)], ignore_index=True)


def float32_boundaries(edge):
    """Doubles on both sides of every place where the binner's answer for this edge may turn:
    the edge, the float32 values around it, and the midpoints between those, where rounding to
    float32 changes."""
    below = np.float32(edge)
    if float(below) > edge:
        below = np.nextafter(below, np.float32(-np.inf))
    neighbours = [np.nextafter(below, np.float32(-np.inf)), below,
                  np.nextafter(below, np.float32(np.inf))]
    points = [edge, *map(float, neighbours)]
    points += [(float(a) + float(b)) / 2 for a, b in zip(neighbours[:-1], neighbours[1:])]
    return [np.nextafter(p, direction) for p in points for direction in (-np.inf, np.inf)] + points


def time_boundaries(bins):
    """The microseconds around the times of a time column's float32 boundaries, NaT, the
    special values and times 73 years apart."""
    axis = bins.time_axis
    numbers = np.array([v for edge in bins.edges for v in float32_boundaries(float(edge))])
    microseconds = (axis.origin + numbers * axis.unit) // 1000
    around = (microseconds[:, None] + np.arange(-2, 3)).ravel().astype(np.int64)
    ends = (axis.origin + np.array([-(2**60), 2**60])) // 1000
    times = np.concatenate([around, ends]).astype("datetime64[us]")
    if axis.kind == "timedelta":
        values = pd.to_timedelta(times.view(np.int64), unit="us")
    else:
        values = pd.DatetimeIndex(times)
        values = values if axis.tz is None else values.tz_localize("UTC").tz_convert(axis.tz)
    specials = axis.times(np.array(bins.special_values, dtype=np.float64))
    return [*values, *specials, pd.NaT]


def boundary_rows(card, rng):
    """Rows whose numeric values sit on the float32 boundaries of the cut points, or are
    missing, infinite, special or beyond float32's range, with unseen and missing regions and
    grades."""
    columns = {}
    for bins in card.binner_.column_bins_:
        if bins.time_axis is not None:
            columns[bins.name] = time_boundaries(bins)
        elif not bins.is_categorical:
            columns[bins.name] = [v for edge in bins.edges for v in float32_boundaries(edge)]
            columns[bins.name] += [np.nan, np.inf, -np.inf, -999.0, 1e300, -1e300, 5e-324, 0.0]
    n = max(map(len, columns.values()))
    frame = pd.DataFrame({name: rng.permutation(np.resize(np.array(values, dtype=object), n))
                          for name, values in columns.items()})
    frame[REGION] = rng.choice(np.array(["north", "west", None, "n/a", "", "NORTH"],
                                        dtype=object), n)
    frame["grade"] = rng.choice(np.array([1, 2.5, -1, 4, 0.25, np.nan], dtype=object), n)
    frame["insured"] = rng.choice(np.array([True, False, None], dtype=object), n)
    return frame.astype({AGE: float, "balance": float, "opened": "datetime64[us]",
                         "paid": "datetime64[us, Europe/Paris]", "wait": "timedelta64[us]"})


def iso_text_with_t(rows):
    """The dates as other writers store ISO text: a T between date and time, and UTC written
    as Z."""
    def text(times):
        return times.map(lambda t: None if t is pd.NaT else t.isoformat().replace("+00:00", "Z"))
    return rows.assign(opened=text(rows["opened"]), paid=text(rows["paid"].dt.tz_convert("UTC")))


def sqlite_scores(expression, rows):
    """The rows as DataFrame.to_sql stores them (dates as ISO text, durations as integer
    microseconds), the grades in a numeric column."""
    with sqlite3.connect(":memory:") as connection, warnings.catch_warnings():
        warnings.filterwarnings("ignore", "the 'timedelta' type", UserWarning)
        rows[COLUMNS].to_sql("t", connection, index_label="id", dtype={"grade": "REAL"})
        found = connection.execute(f"SELECT {expression} FROM t ORDER BY id").fetchall()
    return np.array([score for (score,) in found], dtype=np.float64)


def csv_field(value):
    """A value as PostgreSQL's CSV reads it: an unquoted empty field is NULL, NaN stays NaN."""
    if value is None or value is pd.NaT:
        return ""
    if isinstance(value, bool):
        return str(value).lower()
    if isinstance(value, str):
        return '"' + value.replace('"', '""') + '"'
    if isinstance(value, pd.Timestamp):
        return value.isoformat()
    if isinstance(value, pd.Timedelta):
        return f"{value // pd.Timedelta(microseconds=1)} microseconds"
    if np.isnan(value):
        return "NaN"
    return {np.inf: "Infinity", -np.inf: "-Infinity"}.get(value, repr(float(value)))


POSTGRES_TABLE = ('DROP TABLE IF EXISTS t; CREATE TABLE t (id integer, "age ""years""" float8, '
                  'balance float8, "home\'s region" text, grade float8, insured boolean, '
                  'opened timestamp, paid timestamptz, wait interval)')


def postgres_scores(postgres, expression, rows):
    lines = [",".join([str(i), *map(csv_field, row)])
             for i, row in enumerate(rows[COLUMNS].astype(object).itertuples(index=False))]
    postgres.run(POSTGRES_TABLE)
    postgres.run("COPY t FROM STDIN WITH (FORMAT csv)", stdin="\n".join(lines) + "\n")
    output = postgres.run(f"SELECT {expression} FROM t ORDER BY id")
    return np.array([float(line) for line in output.splitlines()], dtype=np.float64)


@pytest.mark.parametrize("stored", [lambda rows: rows, iso_text_with_t],
                         ids=["pandas", "iso-t-z"])
def test_sqlite_scores_every_row_as_the_scorecard(card_and_rows, stored):
    card, rows = card_and_rows
    expected = card.score(rows)
    # Sanity of the rows: every bin of every column is reached.
    bins = card.binner_.transform(rows)
    assert all(len(np.unique(bins[:, j])) == card.binner_.n_bins_[j] for j in range(len(COLUMNS)))
    np.testing.assert_array_equal(sqlite_scores(card.to_sql("sqlite"), stored(rows)), expected)


def test_postgresql_scores_every_row_as_the_scorecard(card_and_rows, postgres):
    card, rows = card_and_rows
    np.testing.assert_array_equal(postgres_scores(postgres, card.to_sql("postgresql"), rows),
                                  card.score(rows))


def test_nan_and_null_are_both_missing_in_postgresql(card_and_rows, postgres):
    card, _ = card_and_rows
    missing_times = {name: pd.Series([pd.NaT] * 2, dtype=dtype) for name, dtype in [
        ("opened", "datetime64[us]"), ("paid", "datetime64[us, Europe/Paris]")]}
    rows = pd.DataFrame({AGE: [np.nan, np.nan], "balance": [1.0, 1.0], REGION: ["north"] * 2,
                         "grade": [1, 1], "insured": [True, True], **missing_times,
                         "wait": pd.to_timedelta([5, 5], "min")})
    # csv_field writes the first as NaN; make the second NULL by hand.
    lines = ["0,NaN,1.0,north,1,true,,,5 minutes", "1,,1.0,north,1,true,,,5 minutes"]
    postgres.run(POSTGRES_TABLE)
    postgres.run("COPY t FROM STDIN WITH (FORMAT csv)", stdin="\n".join(lines) + "\n")
    output = postgres.run(f"SELECT {card.to_sql('postgresql')} FROM t ORDER BY id")
    np.testing.assert_array_equal([float(v) for v in output.split()], card.score(rows))


@pytest.mark.parametrize("values, message", [
    ([1, "1"], r"several types \(number, text\)"),
    ([True, 1], r"several types \(boolean, number\)"),
    ([1, 1.0], "1 and 1.0, which the binner keeps apart"),
    ([b"1", "a"], "category b'1', which has no SQL literal"),
])
def test_categories_a_database_cannot_tell_apart_are_refused(values, message):
    y = np.tile([0, 1], 50)
    column = pd.Series(values * 50, dtype=object)
    card = Scorecard(SupervisedBinner(min_bin_size=1)).fit(pd.DataFrame({"c": column}), y)
    with pytest.raises(ValueError, match=f"column 'c' has .*{message}"):
        card.to_sql()


def test_unknown_dialect_is_refused(card_and_rows):
    with pytest.raises(ValueError, match="dialect"):
        card_and_rows[0].to_sql("oracle")


def test_points_as_json_score_and_write_sql_as_the_scorecard(card_and_rows):
    card, rows = card_and_rows
    restored = ScorecardPoints.from_dict(json.loads(json.dumps(card.to_dict())))
    np.testing.assert_array_equal(restored.score(rows), card.score(rows))
    assert restored.to_sql("postgresql") == card.to_sql("postgresql")
    broken = card.to_dict()
    broken["columns"][0]["points"].pop()
    with pytest.raises(ValueError, match="bins and"):
        ScorecardPoints.from_dict(broken)
