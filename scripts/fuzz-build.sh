#!/usr/bin/env bash
# Configures the clang-14 fuzz build folder (VELMORINE_FUZZ_BUILD, default
# build-fuzz) and builds the given libFuzzer targets in one go, so that what
# they share compiles once. A compiler warning fails the build unless
# VELMORINE_WARNINGS_AS_ERRORS=OFF. JOBS sets the job count (default: every core).
#   scripts/fuzz-build.sh <target> ...
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELMORINE_FUZZ_BUILD:-$top/build-fuzz}"
CC=clang-14 CXX=clang++-14 cmake -S "$top" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORINE_FUZZ=ON \
  -DVELMORINE_BENCH=OFF -DVELMORINE_DESKTOP=OFF \
  -DVELMORINE_WARNINGS_AS_ERRORS="${VELMORINE_WARNINGS_AS_ERRORS:-ON}" >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target "$@"
