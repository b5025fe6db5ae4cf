"""The environment for a tool the tests run that loads none of the native modules (mypy, dot):
without the sanitizer run's preloaded runtime and options, whose reports would be the tool's."""

import os

SANITIZER_VARIABLES = ("LD_PRELOAD", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS",
                       "PYTHONMALLOC")


def uninstrumented_env():
    return {name: value for name, value in os.environ.items() if name not in SANITIZER_VARIABLES}
