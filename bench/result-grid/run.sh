#!/usr/bin/env bash
# The result grid in headless Chromium against the PostgreSQL peer, through the
# real loopback bridge (velmorine-bridge) and its command table:
#   100,000 rows x 20 columns: the sql_query call, the decoder worker's time,
#   the time to the first frame, and the frame times of a scripted scroll at
#   device pixel ratio 2; psql's time for the same query in the same run gives
#   the ratio.
#   1,000,000 rows x 5 columns: the page's memory for the shown result against
#   the size of the packed reply.
# Needs the VELMORINE_PG_* variables of tests/peers/postgres.sh, web/node_modules
# and Debian's chromium.
#   bench/result-grid/run.sh [build dir]
# VELMORINE_GRID_TRACE=FILE also records the scroll as a DevTools trace.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${1:-$top/build}
(cd "$top/web" && npx vite build --config e2e/grid-page/vite.config.ts >/dev/null)
exec node "$here/bench.mjs" "$build/app/velmorine-bridge"
