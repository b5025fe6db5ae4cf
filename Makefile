# Set-up, demo and tests on a Debian machine (run as root). Every target is idempotent: a second
# run installs nothing and rebuilds only what changed.
SHELL := /bin/bash
.DEFAULT_GOAL := demo

VENV := .venv
PY := $(VENV)/bin/python
# python3-doc, python-sklearn-doc and python-pandas-doc ship the inventories that the docs' links
# to Python, scikit-learn and pandas resolve against offline (docs/conf.py).
APT_PACKAGES := libarmadillo-dev libgtest-dev graphviz postgresql python3-doc python-sklearn-doc \
	python-pandas-doc
PYTHON312 := $(shell tools/find_python.sh 3.12 2>/dev/null)
SUPPORTED_PYTHONS := 3.11 3.12 3.13
PROJECT_SOURCES := $(shell git ls-files -co --exclude-standard -- core modules refine python \
	CMakeLists.txt pyproject.toml 2>/dev/null)
CTEST_DIR := build/ctest
SANITIZE_DIR := build/sanitize

.PHONY: demo test test-cpp test-python system-packages

demo: $(VENV)/.installed
	$(PY) examples/bin_breast_cancer.py
	$(PY) examples/orvex_tree_demo.py
	$(PY) examples/bin_table_demo.py build/demo
	$(PY) examples/refine_sklearn_tree.py build/demo
	MPLBACKEND=Agg $(PY) examples/plot_scorecard_credit.py

test: $(VENV)/.installed $(CTEST_DIR)/build.ninja
	tests/run_all.sh $(CTEST_DIR) $(PY)

# The same tests under AddressSanitizer (leak detection on) and UndefinedBehaviorSanitizer.
# Hashes of every output family over fixed configurations, against tools/expected_hashes.json:
# a refactoring must leave them all unchanged, bit for bit.
.PHONY: hashes
hashes: $(VENV)/.installed
	$(PY) tools/output_hashes.py

# The documentation site in build/docs/html from docs/, the API reference from the installed
# package and the gallery from examples/; any warning fails it, and so does an example of the
# user guide or of a docstring whose output differs (the doctest builder). sphinx-gallery runs
# again only the examples that changed, and Sphinx rereads only the pages that did.
DOCS_OUT := build/docs
SPHINX := $(VENV)/bin/sphinx-build -W --keep-going -q -d $(DOCS_OUT)/doctrees docs
.PHONY: docs
docs: $(VENV)/.installed
	$(SPHINX) -b html $(DOCS_OUT)/html
	$(SPHINX) -b doctest $(DOCS_OUT)/doctest
	@echo "documentation: $(DOCS_OUT)/html/index.html"

.PHONY: test-sanitize
test-sanitize: $(VENV)/.installed $(SANITIZE_DIR)/build.ninja
	tests/sanitize/run.sh $(SANITIZE_DIR) $(PY)

system-packages:
	@missing=$$(for p in $(APT_PACKAGES); do \
		dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
		echo "installing $$missing"; apt-get update -qq && apt-get install -y -qq $$missing; fi

$(PY):
	@test -n "$(PYTHON312)" || { echo "python3.12 not found" >&2; exit 1; }
	$(PYTHON312) -m venv $(VENV)

# The environment installs from the lock alone, so every machine gets the same versions.
$(VENV)/.deps: requirements-dev.lock | $(PY)
	$(PY) -m pip install -q -r requirements-dev.lock
	touch $@

# Regenerates the lock from the ranges of requirements-dev.txt: run it on purpose (a new
# dependency, an upgrade), review the diff, and commit both files together.
.PHONY: lock
lock: $(VENV)/.deps
	$(VENV)/bin/uv pip compile requirements-dev.txt --universal --python-version 3.11 \
		--custom-compile-command "make lock" $(LOCK_FLAGS) -o requirements-dev.lock

# The Python tests at the dependency floors, the lowest versions pyproject.toml admits
# (requirements-floors.lock), once per supported Python, each in its own environment under
# build/floors/ that is made again only when the lock changed. Not part of `make test` or CI: it
# proves the lower bounds of the metadata, and an old release's own faults must not stop a change.
.PHONY: test-floors
test-floors: | system-packages
	tools/test_floors.sh $(SUPPORTED_PYTHONS)

# Regenerates requirements-floors.lock from requirements-floors.txt: after a floor or a test tool
# changed there, then `make test-floors`, and commit the files together.
.PHONY: lock-floors
lock-floors: $(VENV)/.deps
	$(VENV)/bin/uv pip compile requirements-floors.txt --universal --python-version 3.11 \
		--custom-compile-command "make lock-floors" $(LOCK_FLAGS) -o requirements-floors.lock

$(VENV)/.installed: $(VENV)/.deps $(PROJECT_SOURCES) | system-packages
	$(PY) -m pip install -q --no-build-isolation --no-deps .
	touch $@

$(CTEST_DIR)/build.ninja: CMakeLists.txt $(VENV)/.deps | system-packages
	$(VENV)/bin/cmake -S . -B $(CTEST_DIR) -G Ninja -DBUILD_TESTING=ON \
		-DCMAKE_MAKE_PROGRAM=$(abspath $(VENV)/bin/ninja) \
		-DPython_EXECUTABLE=$(abspath $(PY)) \
		-Dpybind11_DIR=$$($(PY) -m pybind11 --cmakedir) >/dev/null

$(SANITIZE_DIR)/build.ninja: CMakeLists.txt $(VENV)/.deps | system-packages
	$(VENV)/bin/cmake -S . -B $(SANITIZE_DIR) -G Ninja -DBUILD_TESTING=ON -DREBRANCH_SANITIZE=ON \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_MAKE_PROGRAM=$(abspath $(VENV)/bin/ninja) \
		-DPython_EXECUTABLE=$(abspath $(PY)) \
		-Dpybind11_DIR=$$($(PY) -m pybind11 --cmakedir) >/dev/null

# The source distribution in dist/, checked by an isolated pip build of it that fits and pickles.
.PHONY: sdist
sdist: $(VENV)/.deps
	tools/build_sdist.sh $(PY) build/sdist-check

# Portable wheels for CPython 3.11, 3.12 and 3.13 in dist/, manylinux_2_28: zig's clang compiles
# against glibc 2.28 and links its libc++ in (cmake/zig-toolchain.cmake).
.PHONY: wheel
wheel: | system-packages
	tools/build_wheels.sh $(SUPPORTED_PYTHONS)

# The Python tests and the output hashes against each installed wheel of dist/, from a copy of the
# tests in a fresh environment whose PATH has no compiler.
.PHONY: test-wheel
test-wheel: $(addprefix test-wheel-,$(SUPPORTED_PYTHONS))
test-wheel-%: | system-packages
	tools/build_wheels.sh $*
	tools/test_installed_wheel.sh "$$(tools/find_python.sh $*)" \
		"$$(ls dist/orvex-*-cp$(subst .,,$*)-cp$(subst .,,$*)-*.whl)" build/wheel-test/py$*
