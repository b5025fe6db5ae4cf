"""A progress bar on standard error for loops over many columns or trees.

The package has no hard dependency on a progress library: one line redrawn in place is all a long
fit needs, and it must stay silent unless the caller asked for it (``verbose``).
"""

from __future__ import annotations

import sys
import time
from collections.abc import Iterable, Iterator
from typing import TextIO, TypeVar

Item = TypeVar("Item")

BAR_WIDTH = 30


def progress_line(label: str, done: int, total: int, elapsed: float) -> str:
    """One state of the bar: ``label [#####     ] done/total elapsed``."""
    filled = BAR_WIDTH * done // total if total else BAR_WIDTH
    bar = "#" * filled + " " * (BAR_WIDTH - filled)
    return f"{label} [{bar}] {done}/{total} {elapsed:.1f}s"


def with_progress(
    items: Iterable[Item],
    total: int,
    label: str,
    enabled: bool,
    stream: TextIO | None = None,
) -> Iterator[Item]:
    """Yield `items` unchanged, redrawing the bar after each one when `enabled`.

    The bar is drawn at 0 before the first item, so a slow first step still shows that work
    started, and ends with a newline, so later output starts on a line of its own.
    """
    if not enabled:
        yield from items
        return
    out = sys.stderr if stream is None else stream
    start = time.perf_counter()
    done = 0
    out.write("\r" + progress_line(label, done, total, 0.0))
    out.flush()
    try:
        for item in items:
            yield item
            done += 1
            out.write("\r" + progress_line(label, done, total, time.perf_counter() - start))
            out.flush()
    finally:
        out.write("\n")
        out.flush()
