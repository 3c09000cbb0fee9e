#!/usr/bin/env bash
# A WebKitGTK screenshot of the SQL editor's test page under Xvfb: the stub
# server of e2e/server.mjs (the shell's style and worker rules) serves the built
# test page (npx vite build --config e2e/editor-page/vite.config.ts) as
# database.html, so the code editor, its worker and its themes run in the
# desktop's web engine.   e2e/editor-page/webkit-screenshot.sh OUT.png
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
web=$(cd "$here/../.." && pwd)
out=$(realpath -m "${1:-$web/e2e-output/sql-editor-webkit.png}")
root=$(mktemp -d /tmp/velmorine-editor-webkit.XXXXXX)
trap 'kill $server 2>/dev/null || true; rm -rf "$root"' EXIT
ln -s "$web/e2e-dist/editor" "$root/e2e-editor"
cp "$web/e2e-dist/editor/e2e/editor-page/editor.html" "$root/database.html"
port_file="$root/port"
(cd "$web" && node -e '
  import("./e2e/server.mjs").then(async ({ startServer }) => {
    const s = await startServer({ root: process.argv[1] + "/" });
    require("fs").writeFileSync(process.argv[2], s.url);
  });' "$root" "$port_file") &
server=$!
for _ in $(seq 1 100); do [ -s "$port_file" ] && break; sleep 0.1; done
sql=$(python3 -c 'import urllib.parse; print(urllib.parse.quote("-- WebKitGTK\nSELECT id, name AS who, 42 AS answer\nFROM \"orders\"\nWHERE shipped = '"'"'yes'"'"';\n\nSELECT 2;"))')
url="$(cat "$port_file")/database.html#kind=PostgreSQL&sql=$sql"
mkdir -p "$(dirname "$out")"
WEBKIT_DISABLE_COMPOSITING_MODE=1 xvfb-run -a -s "-screen 0 1280x800x24" /usr/bin/python3 "$web/e2e/grid-page/webkit-snapshot.py" "$url" "$out" 8
echo "webkit screenshot: $out"
