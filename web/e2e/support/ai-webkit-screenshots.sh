#!/usr/bin/env bash
# WebKitGTK screenshots under Xvfb of the assistant's pages on the stub bridge
# (dist/ must be built): the database window with its chat panel open, and the
# settings window's AI Provider and AI Agent tabs.   e2e/support/ai-webkit-screenshots.sh [OUT_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
web=$(cd "$here/../.." && pwd)
out=$(realpath -m "${1:-$web/e2e-output}")
work=$(mktemp -d /tmp/velmorine-ai-webkit.XXXXXX)
trap 'kill $server 2>/dev/null || true; rm -rf "$work"' EXIT
(cd "$web" && node -e '
  import("./e2e/server.mjs").then(async ({ startServer }) => {
    const s = await startServer({ root: process.argv[1] + "/" });
    require("fs").writeFileSync(process.argv[2], s.url);
  });' "$web/dist" "$work/url") &
server=$!
for _ in $(seq 1 100); do [ -s "$work/url" ] && break; sleep 0.1; done
url=$(cat "$work/url")
# The test connection's panel is stored open.
curl -s -X POST -H 'Content-Type: application/json' -H 'X-Window-Label: database' \
  -d '{"cid":"6f1c2f1e-5b0a-4c55-9d8e-1f2a3b4c5d6e","key":"chatPanel","value":"true"}' "$url/__stub/invoke/set_storage" > /dev/null
mkdir -p "$out"
shot() { WEBKIT_DISABLE_COMPOSITING_MODE=1 xvfb-run -a -s "-screen 0 1280x800x24" /usr/bin/python3 "$web/e2e/grid-page/webkit-snapshot.py" "$url/$1" "$out/$2" "${WAIT:-12}"; }
shot "database.html" ai-chat-panel-webkit.png
shot "settings.html?tab=providers" ai-settings-providers-webkit.png
shot "settings.html?tab=agents" ai-settings-agents-webkit.png
echo "webkit screenshots in $out"
