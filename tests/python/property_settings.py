"""Settings shared by the property-based tests.

PROPERTY_EXAMPLES sets the number of examples per property (200 by default; the sanitizer run
uses fewer). Examples are derandomized, so every run tries the same inputs."""

import os

from hypothesis import HealthCheck, settings

PROPERTIES = settings(
    max_examples=int(os.environ.get("PROPERTY_EXAMPLES", "200")),
    derandomize=True,
    database=None,
    deadline=None,
    suppress_health_check=[HealthCheck.too_slow, HealthCheck.data_too_large],
)
# Every failure a call may report; anything else (or a crash) breaks a property.
EXPECTED = (ValueError, IndexError, RuntimeError, TypeError)
