"""The points table as a picture: one bar per row of `Scorecard.table`, grouped by column."""

import matplotlib
import matplotlib.pyplot as plt
import numpy as np
import pytest
from test_scorecard import binner, credit_table

from orvex.binning import Scorecard, plot_points

matplotlib.use("Agg")


@pytest.fixture(scope="module")
def card():
    X, y = credit_table(n=1500)
    return Scorecard(binner()).fit(X, y)


def _bar_widths(ax):
    return [patch.get_width() for patch in ax.patches]


@pytest.mark.parametrize("columns", [None, ["region", "age"], [2, 0]])
def test_bars_are_the_points_of_the_table_in_the_order_asked(card, columns):
    ax = plot_points(card, columns=columns)
    table = card.table()
    names = ["age", "balance", "region"] if columns is None else ["region", "age"]
    expected = np.concatenate([table.loc[table["column"] == n, "points"] for n in names])
    np.testing.assert_array_equal(_bar_widths(ax), expected)
    labels = [label.get_text() for label in ax.get_yticklabels()]
    headings = [label.get_text() for label in ax.get_yticklabels()
                if label.get_fontweight() == "bold"]
    assert headings == names
    assert len(labels) == len(expected) + len(names)
    plt.close(ax.figure)


def test_best_and_worst_bin_of_each_column_stand_out(card):
    ax = plot_points(card, columns=["balance"])
    points = card.table().query("column == 'balance'")["points"].to_numpy()
    colours = [matplotlib.colors.to_hex(patch.get_facecolor()) for patch in ax.patches]
    assert colours[int(np.argmax(points))] == matplotlib.colors.to_hex("tab:green")
    assert colours[int(np.argmin(points))] == matplotlib.colors.to_hex("tab:red")
    plt.close(ax.figure)


def test_long_labels_are_cut_and_unknown_columns_refused(card):
    X, y = credit_table(n=1500)
    X["region"] = X["region"].map(lambda region: region * 20)
    ax = plot_points(Scorecard(binner()).fit(X, y), columns=["region"])
    assert max(len(label.get_text()) for label in ax.get_yticklabels()) == 40
    plt.close(ax.figure)
    with pytest.raises(ValueError, match="no column 'income'"):
        plot_points(card, columns=["income"])
    with pytest.raises(ValueError, match="column 3 is out of range for 3 columns"):
        plot_points(card, columns=[3])


def test_without_matplotlib_says_what_to_install(card, without_matplotlib):
    with pytest.raises(ImportError, match="plot_points needs matplotlib"):
        plot_points(card)
