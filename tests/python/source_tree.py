"""Where the source tree is, for the few tests that read it (the README, the committed stubs, the
package's own sources under mypy). The suite also runs from a copy against an installed wheel,
with no source tree beside it; those tests skip there."""

from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
HAS_SOURCE_TREE = (ROOT / "python" / "orvex" / "__init__.py").is_file()

needs_source_tree = pytest.mark.skipif(
    not HAS_SOURCE_TREE,
    reason="reads the source tree, which an installed-wheel run does not have beside its tests")
