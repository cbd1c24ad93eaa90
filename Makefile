# Two commands matter: `make run` and `make test`. Everything else is below.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: run test deps build screenshots bench sanitize sanitize-core package package-test clean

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
SANITIZE_ENV = ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1
sanitize: deps build-asan/build.ninja
	cmake --build build-asan -j $(JOBS)
	@JOBS=$(JOBS) $(SANITIZE_ENV) bash scripts/test.sh build-asan

# The part of the sanitizer run that .ci/run can afford after `make test` on a
# two-core machine: the test programs of the core folders, without GTK (the
# README's Tests section has the figures).
SANITIZE_CORE = runtime monitoring vpn vpn_engine state update
empty :=
space := $(empty) $(empty)
sanitize-core: deps build-asan/build.ninja
	cmake --build build-asan -j $(JOBS) --target $(addprefix test_,$(SANITIZE_CORE))
	@JOBS=$(JOBS) $(SANITIZE_ENV) bash scripts/test.sh build-asan -L '^($(subst $(space),|,$(SANITIZE_CORE)))$$'

build-asan/build.ninja:
	cmake -S . -B build-asan -G Ninja -DQUORVEL_SANITIZE=ON -DQUORVEL_BUILD_BENCH=OFF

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
