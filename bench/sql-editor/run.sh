#!/usr/bin/env bash
# The SQL editor in headless Chromium against the PostgreSQL peer, through the
# real loopback bridge (velmorine-bridge) and its command table:
#   a schema of 2,000 tables x 20 columns: databaseStruct through the bridge
#   against psql running the same statement (ratio), the completion list's
#   size, and the time from Ctrl+Space to the shown popup;
#   a 5 MB script: statements_position's round trip, and the keystroke-to-frame
#   times while typing into it with the debounced calls running;
#   typing at 30 keys a second with the completion list on over the peer's
#   catalog and 3,000 more functions (typing.mjs), against a bare text field.
# Needs the VELMORINE_PG_* variables of tests/peers/postgres.sh, web/node_modules,
# psql and Debian's chromium.
#   bench/sql-editor/run.sh [build dir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${1:-$top/build}
(cd "$top/web" && npx vite build --config e2e/editor-page/vite.config.ts >/dev/null)
node "$here/bench.mjs" "$build/app/velmorine-bridge"
EXTRA_FUNCTIONS=${EXTRA_FUNCTIONS:-3000} exec node "$here/typing.mjs"
