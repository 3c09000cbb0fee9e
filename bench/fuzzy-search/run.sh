#!/usr/bin/env bash
# The compiled fuzzy matcher with 100,000 items, through the pages' own glue
# (web/src/features/fuzzy-filter/matcher.ts, transpiled here) in Node's V8:
# updating the item set (goal under 50 ms) and one search per keystroke of a
# typed query (goal under 5 ms each; the worst keystroke, each keystroke timed as its median over nine typings); the same searches with a plain
# JavaScript subsequence filter (no scores) in the same run give the ratio.
#   bench/fuzzy-search/run.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
web=$(cd "$here/../../web" && pwd)
"$web/scripts/build-fuzzy-search.sh"
exec node "$here/bench.mjs" "$web"
