# The two entry points of the README. Both install what they need first.
BUILD ?= build
JOBS  ?= $(shell nproc)
export CCACHE_BASEDIR := $(CURDIR)
# Debug info names the build folder; without this the folder is part of every
# cache key and a clone elsewhere (CI's) never hits the cache.
export CCACHE_NOHASHDIR := 1
export CCACHE_DIR ?= $(HOME)/.cache/velmorine-ccache
export CCACHE_MAXSIZE ?= 5G
# Units built with a precompiled header are cacheable only with this (the
# CMake launcher sets it too, for builds started without make).
export CCACHE_SLOPPINESS ?= pch_defines,time_macros

# A compiler warning in our code fails the build (CI's too, and the fuzz
# builds that make test starts); `make build VELMORINE_WARNINGS_AS_ERRORS=OFF`
# only reports them. One setting for build and test, so that switching between
# them never rebuilds the tree.
export VELMORINE_WARNINGS_AS_ERRORS ?= ON

.PHONY: deps configure build run install uninstall test bench unit peer clean

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DVELMORINE_WARNINGS_AS_ERRORS=$(VELMORINE_WARNINGS_AS_ERRORS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Builds the desktop application alone (with its pages) and starts it.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target velmorine
	@scripts/run-app.sh $(BUILD)

# Builds the desktop application and installs it with its desktop entry and
# icons (PREFIX defaults to ~/.local; see scripts/install-desktop.sh).
PREFIX ?= $(HOME)/.local
install: configure
	@cmake --build $(BUILD) -j $(JOBS) --target velmorine
	@scripts/install-desktop.sh --prefix "$(PREFIX)" --build "$(BUILD)"

uninstall:
	@scripts/install-desktop.sh --prefix "$(PREFIX)" --uninstall

# Builds everything, starts the peer servers and runs every test. The test
# runner does the build itself, so that the tests that need only the pages run
# while the C++ code compiles.
test: configure
	@JOBS=$(JOBS) scripts/run-tests.sh $(BUILD)

# Builds everything, starts the peer servers and runs every benchmark in
# bench/: one line per goal, and how many hold.
bench: build
	@cmake --build $(BUILD) -j $(JOBS) --target velmorine_benchmarks
	@scripts/run-benchmarks.sh $(BUILD)

clean:
	rm -rf $(BUILD)
