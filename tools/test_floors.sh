#!/usr/bin/env bash
# Runs the Python tests at the dependency floors: for each supported Python, a virtual environment
# under build/floors/ with the versions of requirements-floors.lock (the lowest that pyproject.toml
# admits), the project built into it, then the suite. Every Python is tried even when one fails;
# the closing lines name each Python's result, and the exit status is non-zero if any failed.
# Usage: tools/test_floors.sh [3.11 3.12 3.13]
set -uo pipefail
cd "$(dirname "$0")/.."
lock=requirements-floors.lock
versions=("$@")
[ ${#versions[@]} -gt 0 ] || versions=(3.11 3.12 3.13)

summary=()
failed=0
for version in "${versions[@]}"; do
  echo "== Python $version at the floors"
  if ! python=$(tools/find_python.sh "$version"); then
    summary+=("$version: python$version not found"); failed=1; continue
  fi
  venv=build/floors/$version
  # The environment is made again only when the lock changed. Binary wheels only: a floor is a
  # version that installs without compiling it.
  if ! cmp -s "$lock" "$venv/.lock"; then
    rm -rf "$venv"
    if ! "$python" -m venv "$venv" ||
      ! "$venv/bin/python" -m pip install -q --disable-pip-version-check --only-binary :all: \
        -r "$lock" || ! "$venv/bin/python" -m pip check; then
      summary+=("$version: the floors do not install"); failed=1; continue
    fi
    cp "$lock" "$venv/.lock"
  fi
  # A build folder of its own, so that the main environment's build is not reconfigured.
  if ! "$venv/bin/python" -m pip install -q --disable-pip-version-check --no-build-isolation \
    --no-deps --config-settings=build-dir="build/floors/cmake-$version" .; then
    summary+=("$version: the project does not build"); failed=1; continue
  fi
  "$venv/bin/python" -c 'from importlib.metadata import version as v
print("  ".join(f"{p} {v(p)}" for p in
      ("numpy", "scikit-learn", "pandas", "joblib", "matplotlib", "dask", "distributed")))'
  log=$venv/pytest.log
  "$venv/bin/python" -m pytest -q -p no:cacheprovider tests/python 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  summary+=("$version: $(grep -E '^=*.*[0-9]+ (passed|failed|error)' "$log" | tail -n 1 | tr -d '=')")
  [ "$status" -eq 0 ] || failed=1
done

echo "== Python tests at the floors"
printf '%s\n' "${summary[@]}"
exit "$failed"
