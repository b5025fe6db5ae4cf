"""The wall-clock timing the speed tables share: the best of a few runs, so that a run slowed
by other work on the machine does not count."""

import time
from collections.abc import Callable


def best_seconds(run: Callable[[], object], repeats: int) -> float:
    """The shortest wall-clock time of `repeats` calls of run."""
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        run()
        best = min(best, time.perf_counter() - start)
    return best
