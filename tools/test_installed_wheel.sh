#!/usr/bin/env bash
# Installs a built wheel into a fresh virtual environment and runs the Python tests against it, as
# a user without a compiler would: the tests run from a copy with no source tree beside them (so
# nothing can be imported from python/ or build/), and PATH holds the environment's scripts and
# Graphviz's dot, but no gcc, g++, c++, cc or cmake. Then the output hashes of the installed modules
# against tools/expected_hashes.json, with the default number of refinement threads, 1 and 3: a
# wheel built by another compiler must give the same bits.
# Usage: tools/test_installed_wheel.sh PYTHON WHEEL WORK_DIR
set -euo pipefail
python=$1
wheel=$(realpath "$2")
work=$(realpath -m "$3")
root=$(cd "$(dirname "$0")/.." && pwd)

rm -rf "$work"
mkdir -p "$work/bin" "$work/suite/tests"
"$python" -m venv "$work/venv"
venv_python=$work/venv/bin/python
# The wheel's own dependencies and the test tools, at the versions of the lock.
"$venv_python" -m pip install -q -c "$root/requirements-dev.lock" -r "$root/requirements-test.txt" \
  "$wheel"
"$venv_python" -m pip check

for tool in gcc g++ c++ cc cmake; do
  if [ -e "$work/venv/bin/$tool" ]; then echo "$tool is in the test environment" >&2; exit 1; fi
done
dot=$(command -v dot) && ln -s "$dot" "$work/bin/dot"

cp -r "$root/tests/python" "$work/suite/tests/python"
cp "$root/pyproject.toml" "$work/suite/"    # the pytest settings; the sources stay behind
cd "$work/suite"
env PATH="$work/venv/bin:$work/bin" "$venv_python" -m pytest -q -p no:cacheprovider tests/python
for threads in default 1 3; do
  echo "output hashes, REBRANCH_THREADS=$threads"
  if [ "$threads" = default ]; then
    env -u REBRANCH_THREADS "$venv_python" "$root/tools/output_hashes.py"
  else
    REBRANCH_THREADS=$threads "$venv_python" "$root/tools/output_hashes.py"
  fi
done
