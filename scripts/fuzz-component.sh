#!/usr/bin/env bash
# Builds a component's libFuzzer target with clang-14 in its own build folder
# (VELMORINE_FUZZ_BUILD, shared by all components when set; scripts/fuzz-build.sh)
# and fuzzes it for the given number of seconds, starting from the component's
# fuzz/corpus. VELMORINE_FUZZ_BUILT=1 skips the build (scripts/fuzz-all.sh
# built every target already).
#   scripts/fuzz-component.sh <component> <seconds> <max input length>
set -euo pipefail
component=$1
seconds=$2
max_len=$3
top="$(cd "$(dirname "$0")/.." && pwd)"
here="$top/components/$component/fuzz"
target="velmorine_${component//-/_}_fuzz"
build="${VELMORINE_FUZZ_BUILD:-$top/build-$component-fuzz}"
[ "${VELMORINE_FUZZ_BUILT:-}" = 1 ] || VELMORINE_FUZZ_BUILD="$build" "$top/scripts/fuzz-build.sh" "$target"

corpus="$build/$component-fuzz-corpus"
mkdir -p "$corpus"
cp -n "$here"/corpus/* "$corpus"/ 2>/dev/null || true
cd "$build"
"$build/components/$component/fuzz/$target" -max_total_time="$seconds" -max_len="$max_len" \
  -print_final_stats=1 "$corpus"
