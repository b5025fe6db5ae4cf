#!/usr/bin/env bash
# Prints the path of CPython X.Y: pythonX.Y itself when it runs, else the newest pyenv installation
# of it (behind a pyenv shim that is not activated, pythonX.Y does not run).
# Usage: tools/find_python.sh 3.12
set -uo pipefail
version=$1
if candidate=$(command -v "python$version") && "$candidate" -c 'import sys' >/dev/null 2>&1; then
  echo "$candidate"
  exit 0
fi
candidate=$(ls -d "${PYENV_ROOT:-$HOME/.pyenv}"/versions/"$version".*/bin/python"$version" \
  2>/dev/null | sort -V | tail -n 1)
[ -n "$candidate" ] || { echo "python$version not found" >&2; exit 1; }
echo "$candidate"
