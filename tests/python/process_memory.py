"""Source of kib(field), a figure of /proc/self/status in KiB, for the scripts that the memory
tests run in fresh interpreters (they are passed as text, so they cannot import it)."""

import textwrap

KIB_SOURCE = textwrap.dedent("""
    import pathlib

    def kib(field):
        for line in pathlib.Path("/proc/self/status").read_text().splitlines():
            if line.startswith(field + ":"):
                return int(line.split()[1])
""")
