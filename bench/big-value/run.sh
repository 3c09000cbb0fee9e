#!/usr/bin/env bash
# The single-value views on big values: the result grid's cell viewer and cell
# editor, the row editor and the key detail's value, each opened on a
# 5,000,000-character text, 1,000,000 bytes and a 100,000-element JSON value
# (web/e2e/big-value-page), in headless Chromium and in a WebKitGTK web view
# under Xvfb (the real window's engine): the time until the view's first frame
# and from each key to its frame (a typed character in the editors, a page
# down in the read-only views), with a 200-character text as the baseline.
# Needs web/node_modules, Debian's chromium, xvfb-run and WebKitGTK's
# introspection data (gir1.2-webkit2-4.1).
#   bench/big-value/run.sh [build dir]   (the build is not used: the page runs on the stub server)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
work=$(mktemp -d /tmp/velmorine-bench-big-value.XXXXXX)
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
(cd "$top/web" && npx vite build --config e2e/big-value-page/vite.config.ts >/dev/null)
dist="$top/web/e2e-dist/big-value"

node "$here/chromium.mjs" "$work/chromium.json"

node "$here/serve.mjs" "$dist" "$work/url" &
server=$!
for _ in $(seq 1 100); do [ -s "$work/url" ] && break; sleep 0.1; done
if WEBKIT_DISABLE_COMPOSITING_MODE=1 xvfb-run -a -s "-screen 0 1280x800x24" \
  /usr/bin/python3 "$here/webkit.py" "$(cat "$work/url")/e2e/big-value-page/big.html#run&keys=5" "$work/webkit.json" 20; then
  :
else
  echo "big-value: the WebKitGTK run did not finish; its goals are missing"
fi
node "$here/summary.mjs" "$work/chromium.json" "$work/webkit.json"
