#!/usr/bin/env bash
# Runs the C++ unit tests (CTest) and the Python tests (pytest) and ends with one summary line.
# Usage: tests/run_all.sh CTEST_BUILD_DIR PYTHON
set -uo pipefail
build_dir=$1
python=$2
bin_dir=$(dirname "$python")
reports=$(mktemp -d)

"$bin_dir/cmake" --build "$build_dir" --target core_tests >/dev/null || { echo "C++ test build failed"; exit 1; }
# The full CTest log only when something failed; otherwise its closing lines.
if "$bin_dir/ctest" --test-dir "$build_dir" --output-on-failure --output-junit "$reports/ctest.xml" \
  -j "$(nproc)" >"$reports/ctest.log"; then
  tail -n 3 "$reports/ctest.log"
else
  cat "$reports/ctest.log"
fi
"$python" -m pytest -q -p no:cacheprovider -o junit_family=xunit1 --junitxml "$reports/pytest.xml" tests/python
"$python" tests/summary.py "$reports/ctest.xml" "$reports/pytest.xml"
