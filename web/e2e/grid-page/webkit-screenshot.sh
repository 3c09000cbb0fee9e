#!/usr/bin/env bash
# A WebKitGTK screenshot of the grid's test page under Xvfb: the stub server of
# e2e/server.mjs serves the built test page (npx vite build --config
# e2e/grid-page/vite.config.ts) as database.html; its sql_query answers a
# one-row reply.   e2e/grid-page/webkit-screenshot.sh OUT.png
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
web=$(cd "$here/../.." && pwd)
out=$(realpath -m "${1:-$web/e2e-output/result-grid-webkit.png}")
root=$(mktemp -d /tmp/velmorine-grid-webkit.XXXXXX)
trap 'kill $server 2>/dev/null || true; rm -rf "$root"' EXIT
ln -s "$web/e2e-dist/grid" "$root/e2e-grid"
cp "$web/e2e-dist/grid/e2e/grid-page/grid.html" "$root/database.html"
port_file="$root/port"
(cd "$web" && node -e '
  import("./e2e/server.mjs").then(async ({ startServer }) => {
    const s = await startServer({ root: process.argv[1] + "/" });
    require("fs").writeFileSync(process.argv[2], s.url);
  });' "$root" "$port_file") &
server=$!
for _ in $(seq 1 100); do [ -s "$port_file" ] && break; sleep 0.1; done
url="$(cat "$port_file")/database.html#sql=SELECT%201"
mkdir -p "$(dirname "$out")"
WEBKIT_DISABLE_COMPOSITING_MODE=1 xvfb-run -a -s "-screen 0 1280x800x24" /usr/bin/python3 "$here/webkit-snapshot.py" "$url" "$out" 5
echo "webkit screenshot: $out"
