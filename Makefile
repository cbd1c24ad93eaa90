# Two commands matter: `make run` and `make test`. Everything else is below.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: run test deps build screenshots bench sanitize package package-test clean

deps:
	@bash scripts/install-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# The client against the local backend and a stand-in server on this machine.
run: deps
	@JOBS=$(JOBS) bash scripts/demo.sh

test: build
	@JOBS=$(JOBS) bash scripts/test.sh $(BUILD)

# Memory errors and undefined behaviour, every test but the end-to-end ones
# (their client is built apart, without the sanitizers). Leak checking stays
# off: GTK, GLib's type system and fontconfig keep process-long caches, and
# LeakSanitizer's tracer trips over GLib's worker threads at exit.
sanitize: deps
	cmake -S . -B build-asan -G Ninja -DQUORVEL_SANITIZE=ON -DQUORVEL_BUILD_BENCH=OFF
	cmake --build build-asan -j $(JOBS)
	@JOBS=$(JOBS) ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 bash scripts/test.sh build-asan

# Every benchmark and the window measurements, one table (scripts/bench.py).
bench: deps
	@JOBS=$(JOBS) python3 scripts/bench.py build-bench

screenshots: build
	@bash scripts/screenshots.sh $(BUILD)

# `make package QUORVEL_CORE_DIR=DIR` puts the core from DIR into the package.
package: deps
	@bash scripts/package.sh

# Installs the package into a throwaway Debian 12 root and back out (root only).
package-test: package
	@bash scripts/package-test.sh

clean:
	rm -rf $(BUILD) build-asan build-bench build-dev build-package
