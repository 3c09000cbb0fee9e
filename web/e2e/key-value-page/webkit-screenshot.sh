#!/usr/bin/env bash
# WebKitGTK screenshots of a Redis connection's database window under Xvfb,
# through a running loopback bridge and the Redis peer (VELMORINE_REDIS_*):
# the key list with a hash key's detail tab, and the key console.
#   e2e/key-value-page/webkit-screenshot.sh BRIDGE_BASE_URL [OUT_DIR]
# The peer's database 0 holds a hash named velmorine:webkit:hash meanwhile.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
web=$(cd "$here/../.." && pwd)
base=${1:?bridge base URL}
out=$(realpath -m "${2:-$web/e2e-output}")
key=velmorine:webkit:hash
cli() { redis-cli -h "${VELMORINE_REDIS_HOST:-127.0.0.1}" -p "${VELMORINE_REDIS_PORT:?}" --user "${VELMORINE_REDIS_USER:-default}" \
  --pass "${VELMORINE_REDIS_PASSWORD:-}" --no-auth-warning "$@" >/dev/null; }
cli HSET "$key" name Ada lang en
trap 'cli DEL "$key"' EXIT
connection=$(node -e 'console.log(encodeURIComponent(JSON.stringify({ cid: "webkit-kv", name: "Redis", config: { type: "Redis", options: {
  host: process.env.VELMORINE_REDIS_HOST ?? "127.0.0.1", port: Number(process.env.VELMORINE_REDIS_PORT), username: process.env.VELMORINE_REDIS_USER ?? null,
  password: process.env.VELMORINE_REDIS_PASSWORD ?? null, readonly: false, tls: { enabled: false, insecure: false, config: { cert: null, key: null, ca: null } },
  proxy: null } } })))')
mkdir -p "$out"
shot() { WEBKIT_DISABLE_COMPOSITING_MODE=1 xvfb-run -a -s "-screen 0 1280x800x24" /usr/bin/python3 "$here/webkit-snapshot.py" "$base/database.html?connection=$connection" "$key" "$@"; }
shot "$out/key-detail-webkit.png"
shot "$out/key-console-webkit.png" console
echo "webkit screenshots: $out/key-detail-webkit.png $out/key-console-webkit.png"
