#!/usr/bin/env bash
# The statement utilities on a generated script (velmorine_bench_sql_text:
# statements_position, minify and format against sqlite3_complete and
# sql-formatter), then statements_position's round trip as the editor page
# makes it through the bridge (round-trip.mjs).
#   bench/sql-text/run.sh [build dir]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd) || exit 1
rc=0
(cd /tmp && "$build/bench/sql-text/velmorine_bench_sql_text") || rc=1
if (cd "$top/web" && npx vite build --config e2e/editor-page/vite.config.ts >/dev/null); then
  node --experimental-websocket --no-warnings "$here/round-trip.mjs" "$build/app/velmorine-bridge" || rc=1
else
  echo "sql-text: the editor page did not build"
  rc=1
fi
exit $rc
