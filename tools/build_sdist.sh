#!/usr/bin/env bash
# Builds the source distribution into dist/, then proves it complete: pip alone (an isolated
# build, as a user's `pip install orvex-*.tar.gz` does) builds a wheel from it, which installs
# into a fresh environment and fits, refines, bins and pickles there.
# Usage: tools/build_sdist.sh PYTHON WORK_DIR   (PYTHON: an environment with `build` installed)
set -euo pipefail
python=$1
work=$(realpath -m "$2")
root=$(cd "$(dirname "$0")/.." && pwd)

rm -f "$root"/dist/orvex-*.tar.gz
"$python" -m build --sdist --no-isolation --outdir "$root/dist" "$root" >/dev/null
sdist=$(ls "$root"/dist/orvex-*.tar.gz)
rm -rf "$work"
mkdir -p "$work"
"$python" -m pip wheel -q --no-deps "$sdist" -w "$work/wheel"
"$python" -m venv "$work/venv"
"$work/venv/bin/python" -m pip install -q -c "$root/requirements-dev.lock" "$work"/wheel/*.whl
(cd "$work" && "$work/venv/bin/python" - <<'PYTHON'
import pickle
import numpy as np
import orvex
from sklearn.datasets import load_breast_cancer

X, y = load_breast_cancer(return_X_y=True)
model = orvex.OrvexTreeClassifier(max_depth=3, max_branches=3).fit(X, y)
binner = orvex.SupervisedBinner(max_bins=4).fit(X, y)
for fitted in (model, binner):
    assert type(pickle.loads(pickle.dumps(fitted))) is type(fitted)
assert np.array_equal(pickle.loads(pickle.dumps(model)).predict(X), model.predict(X))
print(f"orvex {orvex.__version__} built from the source distribution: "
      f"training accuracy {model.score(X, y):.3f}")
PYTHON
)
tar tzf "$sdist" | awk -F/ 'NF > 1 && $2 != "" {print $2}' | sort | uniq -c | tr -s ' ' |
  paste -sd, | sed "s|^|$(basename "$sdist"): $(du -k "$sdist" | cut -f1) KB; files per entry:|"
