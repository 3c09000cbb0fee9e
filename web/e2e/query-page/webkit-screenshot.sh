#!/usr/bin/env bash
# WebKitGTK screenshots of the query tab and the table view under Xvfb, through
# a running loopback bridge and the PostgreSQL peer (VELMORINE_PG_*):
#   e2e/query-page/webkit-screenshot.sh BRIDGE_BASE_URL OUT_DIR
# Build the page first: npx vite build --config e2e/query-page/vite.config.ts
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
web=$(cd "$here/../.." && pwd)
base=${1:?bridge base URL}
out=$(realpath -m "${2:-$web/e2e-output}")
work=$(mktemp -d /tmp/velmorine-query-webkit.XXXXXX)
trap 'kill $proxy 2>/dev/null || true; rm -rf "$work"' EXIT
node "$here/webkit-proxy.mjs" "$base" "$web" "$work/port" &
proxy=$!
for _ in $(seq 1 100); do [ -s "$work/port" ] && break; sleep 0.1; done
path=$(node -e 'const u = new URL(process.argv[1]); console.log(u.pathname)' "$base")
connection=$(node -e 'console.log(encodeURIComponent(JSON.stringify({ cid: "webkit", name: "webkit", config: { type: "PostgreSQL", options: {
  host: "127.0.0.1", port: Number(process.env.VELMORINE_PG_PORT), user: "velmorine", password: process.env.VELMORINE_PG_PASSWORD ?? "",
  database: process.env.VELMORINE_PG_DATABASE ?? "velmorine", readonly: false, tls: { mode: "Disabled", config: {} } } } })))')
page="http://127.0.0.1:$(cat "$work/port")$path/database.html?query-page=1&connection=$connection"
mkdir -p "$out"
shot() { WEBKIT_DISABLE_COMPOSITING_MODE=1 xvfb-run -a -s "-screen 0 1280x800x24" /usr/bin/python3 "$web/e2e/grid-page/webkit-snapshot.py" "$1" "$2" 6; }
shot "$page#autorun=1&sql=$(node -e 'console.log(encodeURIComponent("select 1 as one, now() as at; select 2 as two; select pg_sleep(3)"))')" "$out/query-tab-webkit.png"
shot "$page#schema=pg_catalog&table=pg_namespace" "$out/table-view-webkit.png"
echo "webkit screenshots: $out/query-tab-webkit.png $out/table-view-webkit.png"
