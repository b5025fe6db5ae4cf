#!/usr/bin/env bash
# Runs the C++ unit tests (CTest) and the Python tests (pytest) and ends with one summary line.
# Usage: tests/run_all.sh CTEST_BUILD_DIR PYTHON
set -uo pipefail
build_dir=$1
python=$2
bin_dir=$(dirname "$python")
reports=$(mktemp -d)

"$bin_dir/cmake" --build "$build_dir" --target core_tests >/dev/null || { echo "C++ test build failed"; exit 1; }
"$bin_dir/ctest" --test-dir "$build_dir" --output-on-failure --output-junit "$reports/ctest.xml" \
  -j "$(nproc)" | tail -n 3
"$python" -m pytest -q -p no:cacheprovider --junitxml "$reports/pytest.xml" tests/python
"$python" tests/summary.py "$reports/ctest.xml" "$reports/pytest.xml"
