"""Writes the type stubs of the native modules Discretizers, OrvexTrees and Rebranch, as
installed in this interpreter, into a folder (default: this one).

    python stubs/generate.py [OUTPUT_DIR]
"""

import subprocess
import sys
from pathlib import Path

MODULES = ("Discretizers", "OrvexTrees", "Rebranch")


def generate(output_dir: Path) -> None:
    subprocess.run(
        [sys.executable, "-m", "pybind11_stubgen", "--numpy-array-remove-parameters",
         "--exit-code", "-o", str(output_dir), *MODULES],
        check=True,
    )


if __name__ == "__main__":
    generate(Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).parent)
