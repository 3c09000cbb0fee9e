#!/usr/bin/env bash
# generated/fuzzy-search.wasm from components/fuzzy-search, when missing or
# older than its sources (the build and the module tests call this first).
set -euo pipefail
web=$(cd "$(dirname "$0")/.." && pwd)
src="$web/../components/fuzzy-search"
out="$web/generated/fuzzy-search.wasm"
if [ -f "$out" ] && [ -z "$(find "$src/include" "$src/src" "$src/wasm" -newer "$out" -type f | head -n 1)" ]; then exit 0; fi
"$src/wasm/build.sh" "$out"
