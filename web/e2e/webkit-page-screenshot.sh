#!/usr/bin/env bash
# A WebKitGTK screenshot under Xvfb of one built page (dist/) served by the stub
# server of e2e/server.mjs, so a page can be looked at in the desktop's web
# engine without the shell.   e2e/webkit-page-screenshot.sh 'settings.html?tab=table' OUT.png [seconds]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
web=$(cd "$here/.." && pwd)
page=${1:?page path, e.g. settings.html?tab=editor}
out=$(realpath -m "${2:-$web/e2e-output/page-webkit.png}")
wait=${3:-4}
work=$(mktemp -d /tmp/velmorine-page-webkit.XXXXXX)
trap 'kill $server 2>/dev/null || true; rm -rf "$work"' EXIT
(cd "$web" && node -e '
  import("./e2e/server.mjs").then(async ({ startServer }) => {
    const s = await startServer({ root: process.argv[1] + "/" });
    require("fs").writeFileSync(process.argv[2], s.url);
  });' "$web/dist" "$work/url") &
server=$!
for _ in $(seq 1 100); do [ -s "$work/url" ] && break; sleep 0.1; done
mkdir -p "$(dirname "$out")"
WEBKIT_DISABLE_COMPOSITING_MODE=1 xvfb-run -a -s "-screen 0 1280x800x24" /usr/bin/python3 "$web/e2e/grid-page/webkit-snapshot.py" "$(cat "$work/url")/$page" "$out" "$wait"
echo "webkit screenshot: $out"
