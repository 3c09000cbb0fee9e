#!/usr/bin/env bash
# A WebKitGTK screenshot of the structure editor's test page under Xvfb: the
# stub server of e2e/server.mjs serves the built test page (npx vite build
# --config e2e/structure-page/vite.config.ts) as database.html, on a SQLite
# connection; the view comes from the fragment (default: the new-table view).
#   e2e/structure-page/webkit-screenshot.sh OUT.png [FRAGMENT]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
web=$(cd "$here/../.." && pwd)
out=$(realpath -m "${1:-$web/e2e-output/table-structure-webkit.png}")
fragment=${2:-view=create}
root=$(mktemp -d /tmp/velmorine-structure-webkit.XXXXXX)
trap 'kill $server 2>/dev/null || true; rm -rf "$root"' EXIT
ln -s "$web/e2e-dist/structure" "$root/e2e-structure"
cp "$web/e2e-dist/structure/e2e/structure-page/structure.html" "$root/database.html"
port_file="$root/port"
(cd "$web" && node -e '
  import("./e2e/server.mjs").then(async ({ startServer }) => {
    const s = await startServer({ root: process.argv[1] + "/" });
    require("fs").writeFileSync(process.argv[2], s.url);
  });' "$root" "$port_file") &
server=$!
for _ in $(seq 1 100); do [ -s "$port_file" ] && break; sleep 0.1; done
connection='{"cid":"structure","name":"Structure","config":{"type":"SQLite","options":{"path":":memory:"}}}'
url="$(cat "$port_file")/database.html?connection=$(node -e 'process.stdout.write(encodeURIComponent(process.argv[1]))' "$connection")#$fragment"
mkdir -p "$(dirname "$out")"
WEBKIT_DISABLE_COMPOSITING_MODE=1 xvfb-run -a -s "-screen 0 1280x800x24" /usr/bin/python3 "$here/../grid-page/webkit-snapshot.py" "$url" "$out" 8
echo "webkit screenshot: $out"
