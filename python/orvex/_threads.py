"""The native thread count of an `n_jobs` in scikit-learn's meaning."""

from __future__ import annotations

from numbers import Integral

from joblib import cpu_count


def native_threads(n_jobs: int | None) -> int:
    """Threads of growth and refinement for `n_jobs`: None is one, a positive count is itself,
    -1 is every core this process may run on (its CPU affinity and quota count), -2 all but
    one, and so on down to one. Raises ValueError for 0 or anything but an integer or None."""
    if n_jobs is None:
        return 1
    if not isinstance(n_jobs, Integral) or isinstance(n_jobs, bool) or n_jobs == 0:
        raise ValueError(f"n_jobs must be None or a nonzero integer, got {n_jobs!r}")
    if n_jobs > 0:
        return int(n_jobs)
    return max(cpu_count() + 1 + int(n_jobs), 1)
