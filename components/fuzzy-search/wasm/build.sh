#!/usr/bin/env bash
# Builds the fuzzy matcher to WebAssembly with clang 14's wasm32 target and
# lld: the same sources as the native library, freestanding (no C library),
# plus the module's own heap.   wasm/build.sh OUT.wasm
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$1
mkdir -p "$(dirname "$out")"
tmp="$out.tmp.$$"
# A warning fails the build, as in the rest of the tree (see the Makefile).
werror=-Werror
[ "${VELMORINE_WARNINGS_AS_ERRORS:-ON}" != OFF ] || werror=
clang-14 --target=wasm32 -std=c++20 -O3 -ffreestanding -fno-exceptions -fno-rtti -nostdlib -fvisibility=hidden \
  -Wall -Wextra $werror -I "$here/../include" \
  -Wl,--no-entry -Wl,--strip-all -Wl,--initial-memory=1048576 -Wl,--max-memory=1073741824 \
  -fuse-ld=lld -o "$tmp" \
  "$here/../src/matcher.cpp" "$here/../src/exports.cpp" "$here/heap.cpp"
mv "$tmp" "$out"
