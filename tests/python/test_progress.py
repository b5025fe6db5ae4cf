"""The progress bar of long loops: silent unless asked, every item passed through once."""

import io

import pytest

from orvex._progress import progress_line, with_progress


@pytest.mark.parametrize("enabled", [False, True])
def test_items_pass_through_unchanged(enabled):
    stream = io.StringIO()
    assert list(with_progress(iter("abc"), 3, "columns", enabled, stream)) == ["a", "b", "c"]
    assert (stream.getvalue() != "") == enabled


def test_bar_counts_up_to_the_total_and_ends_its_line():
    stream = io.StringIO()
    list(with_progress(range(4), 4, "trees", True, stream))
    states = stream.getvalue().rstrip("\n").split("\r")[1:]
    counts = [state.split("]")[1].split()[0] for state in states]
    assert counts == ["0/4", "1/4", "2/4", "3/4", "4/4"]
    assert stream.getvalue().endswith("\n")


@pytest.mark.parametrize(
    ("done", "total", "filled"), [(0, 10, 0), (5, 10, 15), (10, 10, 30), (0, 0, 30)]
)
def test_bar_fills_in_proportion(done, total, filled):
    line = progress_line("x", done, total, 1.5)
    assert line.count("#") == filled
    assert line.endswith(f"{done}/{total} 1.5s")
