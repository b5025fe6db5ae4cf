"""The scorecard's SQL expression run inside SQLite and PostgreSQL, and its points as JSON: the
scores must be those of Scorecard.score bit for bit, on rows at, beside and between the float32
roundings of every cut point, with missing, infinite, special and unseen values and names that
need quoting."""

import json
import sqlite3

import numpy as np
import pandas as pd
import pytest

from orvex.binning import Scorecard, ScorecardPoints, SupervisedBinner

AGE = 'age "years"'
REGION = "home's region"


@pytest.fixture(scope="module")
def card_and_rows():
    rng = np.random.default_rng(7)
    n = 3000
    X = pd.DataFrame({
        AGE: rng.normal(40, 12, n),
        "balance": rng.lognormal(1, 1, n),
        REGION: rng.choice(["north", "south", "o'hare", 'say "east"', "n/a"], n).astype(object),
    })
    X.loc[rng.random(n) < 0.05, AGE] = np.nan
    X.loc[rng.random(n) < 0.05, "balance"] = -999.0
    logit = 0.04 * (X[AGE].fillna(40) - 40) - 0.4 * np.log(X["balance"].clip(0.1))
    logit += X[REGION].map({"north": -0.7, "south": 0.0, "o'hare": 0.4, 'say "east"': 0.9,
                            "n/a": 0.2})
    y = (rng.random(n) < 1 / (1 + np.exp(-logit))).astype(int)
    binner = SupervisedBinner(special_values={"balance": [-999.0], REGION: ["n/a"]}, max_n_bins=8,
                              min_bin_size=0.02)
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


def boundary_rows(card, rng):
    """Rows whose numeric values sit on the float32 boundaries of the cut points, or are
    missing, infinite, special or beyond float32's range, with unseen and missing regions."""
    columns = {}
    for name, edges in card.binner_.bin_edges_.items():
        columns[name] = [v for edge in edges for v in float32_boundaries(float(edge))]
        columns[name] += [np.nan, np.inf, -np.inf, -999.0, 1e300, -1e300, 5e-324, 0.0]
    n = max(map(len, columns.values()))
    frame = pd.DataFrame({name: rng.permutation(np.resize(values, n))
                          for name, values in columns.items()})
    frame[REGION] = rng.choice(np.array(["north", "west", None, "n/a", "", "NORTH"],
                                        dtype=object), n)
    return frame


def sqlite_scores(expression, rows):
    with sqlite3.connect(":memory:") as connection:
        connection.execute(f'CREATE TABLE t (id INTEGER, "age ""years""" REAL, balance REAL, '
                           f'"home\'s region" TEXT)')
        records = [(i, *(None if isinstance(v, float) and np.isnan(v) else v for v in row))
                   for i, row in enumerate(rows[[AGE, "balance", REGION]].itertuples(index=False))]
        connection.executemany("INSERT INTO t VALUES (?, ?, ?, ?)", records)
        found = connection.execute(f"SELECT {expression} FROM t ORDER BY id").fetchall()
    return np.array([score for (score,) in found], dtype=np.float64)


def csv_field(value):
    """A value as PostgreSQL's CSV reads it: an unquoted empty field is NULL, NaN stays NaN."""
    if value is None:
        return ""
    if isinstance(value, str):
        return '"' + value.replace('"', '""') + '"'
    if np.isnan(value):
        return "NaN"
    return {np.inf: "Infinity", -np.inf: "-Infinity"}.get(value, repr(float(value)))


def postgres_scores(postgres, expression, rows):
    table = rows[[AGE, "balance", REGION]]
    lines = [",".join([str(i), *map(csv_field, row)])
             for i, row in enumerate(table.itertuples(index=False))]
    postgres.run('DROP TABLE IF EXISTS t; CREATE TABLE t (id integer, "age ""years""" float8, '
                 'balance float8, "home\'s region" text)')
    postgres.run("COPY t FROM STDIN WITH (FORMAT csv)", stdin="\n".join(lines) + "\n")
    output = postgres.run(f"SELECT {expression} FROM t ORDER BY id")
    return np.array([float(line) for line in output.splitlines()], dtype=np.float64)


def test_sqlite_scores_every_row_as_the_scorecard(card_and_rows):
    card, rows = card_and_rows
    expected = card.score(rows)
    # Sanity of the rows: every bin of every column is reached.
    bins = card.binner_.transform(rows)
    assert all(len(np.unique(bins[:, j])) == card.binner_.n_bins_[j] for j in range(3))
    np.testing.assert_array_equal(sqlite_scores(card.to_sql("sqlite"), rows), expected)


def test_postgresql_scores_every_row_as_the_scorecard(card_and_rows, postgres):
    card, rows = card_and_rows
    np.testing.assert_array_equal(postgres_scores(postgres, card.to_sql("postgresql"), rows),
                                  card.score(rows))


def test_nan_and_null_are_both_missing_in_postgresql(card_and_rows, postgres):
    card, _ = card_and_rows
    rows = pd.DataFrame({AGE: [np.nan, np.nan], "balance": [1.0, 1.0], REGION: ["north"] * 2})
    # csv_field writes the first as NaN; make the second NULL by hand.
    lines = ["0,NaN,1.0,north", "1,,1.0,north"]
    postgres.run('DROP TABLE IF EXISTS t; CREATE TABLE t (id integer, "age ""years""" float8, '
                 'balance float8, "home\'s region" text)')
    postgres.run("COPY t FROM STDIN WITH (FORMAT csv)", stdin="\n".join(lines) + "\n")
    output = postgres.run(f"SELECT {card.to_sql('postgresql')} FROM t ORDER BY id")
    np.testing.assert_array_equal([float(v) for v in output.split()], card.score(rows))


@pytest.mark.parametrize("column, message", [
    (pd.Series([1, "1"] * 50, dtype=object), "several types"),
    (pd.Series(pd.date_range("2020-01-01", periods=100)), "dates or durations"),
])
def test_columns_without_a_sql_form_are_refused(column, message):
    y = np.tile([0, 1], 50)
    card = Scorecard(SupervisedBinner(min_bin_size=1)).fit(pd.DataFrame({"c": column}), y)
    with pytest.raises(ValueError, match=message):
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
