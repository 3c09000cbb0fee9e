#!/usr/bin/env bash
# The relationship view in headless Chromium against the PostgreSQL peer,
# through the real loopback bridge: a schema of 200 tables and 300 foreign
# keys, the layered layout's time in its worker, and the frame times while the
# view is panned and zoomed.
# Needs the VELMORINE_PG_* variables of tests/peers/postgres.sh, web/node_modules,
# psql and Debian's chromium.
# VELMORINE_BENCH_SCREENSHOT=FILE keeps a PNG of the laid-out view.
#   bench/schema-manager/run.sh [build dir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${1:-$top/build}
(cd "$top/web" && npx vite build --config e2e/structure-page/vite.config.ts >/dev/null)
exec node "$here/bench.mjs" "$build/app/velmorine-bridge"
