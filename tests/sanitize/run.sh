#!/usr/bin/env bash
# Builds every module and the C++ tests with AddressSanitizer and UndefinedBehaviorSanitizer, runs
# the C++ (CTest) and Python (pytest) tests under them with leak detection on, and ends with the
# summary line of tests/summary.py, in which every sanitizer report counts as one failure.
# Usage: tests/sanitize/run.sh SANITIZE_BUILD_DIR PYTHON
# PROPERTY_EXAMPLES (default 40) sets the number of examples per property test.
set -uo pipefail
build_dir=$(cd "$1" && pwd)
python=$2
bin_dir=$(dirname "$python")
here=$(cd "$(dirname "$0")" && pwd)
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
mkdir "$reports/sanitizers"

"$bin_dir/cmake" --build "$build_dir" >"$reports/build.log" 2>&1 ||
  { tail -n 40 "$reports/build.log"; echo "sanitizer build failed"; exit 1; }

# The Python tests must load the sanitized modules, never an installed copy.
for module in "$build_dir"/*.cpython-*.so; do
  file=$(basename "$module")
  name=${file%%.*}
  PYTHONPATH=$build_dir "$python" -c "import importlib.util as u, sys
spec = u.find_spec('$name')
sys.exit(spec is None or spec.origin != '$module')" ||
    { echo "module $name does not load from $build_dir"; exit 1; }
done

# Python is not instrumented: the ASan runtime must be loaded before it, and PYTHONMALLOC=malloc
# sends every Python allocation through ASan so that leaks and overflows are seen there too. The C++
# runtime is preloaded as well, so that ASan's interceptor of C++ throws finds the real one.
cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
preload="$("$cxx" -print-file-name=libasan.so) $("$cxx" -print-file-name=libstdc++.so)"
# intercept_tls_get_addr=0: the runtime's record of dynamically loaded modules' thread-local
# blocks sometimes holds a bogus range for one of them, and LeakSanitizer's scan at exit then
# crashes on it ("Tracer caught signal 11 ... DTLS"), a failure of the tool, not of a test. Those
# blocks are heap blocks the thread's block table points to, so the scan still finds what they
# reference: a leak through them is reported as before.
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1:intercept_tls_get_addr=0"
ASAN_OPTIONS+=":log_path=$reports/sanitizers/asan"
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/sanitizers/ubsan"

# As tests/run_all.sh: the full CTest log only when something failed.
if "$bin_dir/ctest" --test-dir "$build_dir" --output-on-failure --output-junit "$reports/ctest.xml" \
  -j "$(nproc)" >"$reports/ctest.log"; then
  tail -n 3 "$reports/ctest.log"
else
  cat "$reports/ctest.log"
fi
# BLAS worker threads (NumPy, scikit-learn) still alive at exit can crash LeakSanitizer's final
# scan ("Tracer caught signal 11"), which then reports a failure of its own; no test needs them.
LD_PRELOAD=$preload PYTHONMALLOC=malloc PYTHONPATH=$build_dir \
  OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1 MKL_NUM_THREADS=1 \
  PROPERTY_EXAMPLES=${PROPERTY_EXAMPLES:-40} \
  "$python" -m pytest -q -p no:cacheprovider -o junit_family=xunit1 \
  --junitxml "$reports/pytest.xml" tests/python
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS

for report in "$reports"/sanitizers/*; do
  [ -e "$report" ] && cat "$report"
done
"$python" "$here/reports_to_junit.py" "$reports/sanitizers" "$reports/sanitizers.xml"
"$python" tests/summary.py "$reports/ctest.xml" "$reports/pytest.xml" "$reports/sanitizers.xml"
