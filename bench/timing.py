"""The timing every bench script shares: the best of a few runs, so that a run slowed by other
work on the machine does not count. Wall-clock time by default; CPU time of this process where
the machine is shared and the contenders compute in one thread, or both at once."""

import math
import time
from collections.abc import Callable

import numpy as np

WALL = time.perf_counter
CPU = time.process_time


def wall_and_cpu() -> np.ndarray:
    """Wall-clock and CPU seconds of this process, as one clock of two readings."""
    return np.array([time.perf_counter(), time.process_time()])


def best_run(
    run: Callable[..., object],
    repeats: int,
    *,
    clock: Callable[[], float | np.ndarray] = WALL,
    prepare: Callable[[], object] | None = None,
    budget_seconds: float = math.inf,
) -> tuple[float | np.ndarray, object]:
    """The shortest time by `clock` of up to `repeats` calls of run() (or of run(prepare()),
    prepare not timed) and the last call's result. The calls stop early once they took
    `budget_seconds` together."""
    best, result, spent = None, None, 0.0
    for _ in range(repeats):
        arguments = () if prepare is None else (prepare(),)
        start = clock()
        result = run(*arguments)
        elapsed = clock() - start
        best = elapsed if best is None else np.minimum(best, elapsed)
        spent += float(np.max(elapsed))
        if spent > budget_seconds:
            break
    return best, result


def best_seconds(run: Callable[..., object], repeats: int, **options: object) -> float:
    """The shortest time of `repeats` calls of run; options as for best_run."""
    return best_run(run, repeats, **options)[0]
