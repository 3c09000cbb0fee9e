#!/usr/bin/env bash
# Builds the pgsq fuzz target with clang-14 in its own build folder and fuzzes
# the decoders of server input for the given number of seconds (default 30).
#   components/pgsq/fuzz/run.sh 60
set -euo pipefail
seconds="${1:-30}"
here="$(cd "$(dirname "$0")" && pwd)"
top="$(cd "$here/../../.." && pwd)"
build="${VELMORINE_FUZZ_BUILD:-$top/build-pgsq-fuzz}"

CC=clang-14 CXX=clang++-14 cmake -S "$top" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORINE_FUZZ=ON \
  -DVELMORINE_BENCH=OFF -DVELMORINE_DESKTOP=OFF >/dev/null
cmake --build "$build" -j4 --target velmorine_pgsq_fuzz

corpus="$build/pgsq-fuzz-corpus"
mkdir -p "$corpus"
cp -n "$here"/corpus/* "$corpus"/ 2>/dev/null || true
cd "$build"
"$build/components/pgsq/fuzz/velmorine_pgsq_fuzz" -max_total_time="$seconds" -max_len=4096 \
  -print_final_stats=1 "$corpus"
