#!/usr/bin/env bash
# A WebKitGTK screenshot under Xvfb of a PostgreSQL connection's dashboard,
# through a running loopback bridge and the PostgreSQL peer (VELMORINE_PG_*):
# a composed chart, a pie chart and a table widget over one small table.
#   e2e/dashboard-page/webkit-screenshot.sh BRIDGE_BASE_URL [OUT_DIR]
# The schema velmorine_webkit_dash holds that table meanwhile.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
web=$(cd "$here/../.." && pwd)
base=${1:?bridge base URL}
out=$(realpath -m "${2:-$web/e2e-output}")
schema=velmorine_webkit_dash
sql() { PGPASSWORD="${VELMORINE_PG_PASSWORD:-}" psql -X -q -v ON_ERROR_STOP=1 -h "${VELMORINE_PG_HOST:-127.0.0.1}" -p "${VELMORINE_PG_PORT:?}" \
  -U velmorine -d "${VELMORINE_PG_DATABASE:-velmorine}" -c "$1" >/dev/null; }
sql "DROP SCHEMA IF EXISTS $schema CASCADE; CREATE SCHEMA $schema;
     CREATE TABLE $schema.sales (region text, amount int, target int);
     INSERT INTO $schema.sales VALUES ('east', 52, 45), ('north', 40, 50), ('south', 25, 30), ('west', 35, 35);"
trap 'sql "DROP SCHEMA IF EXISTS $schema CASCADE"' EXIT
cid=webkit-dash
connection=$(CID=$cid node -e 'console.log(encodeURIComponent(JSON.stringify({ cid: process.env.CID, name: "Dashboard", config: { type: "PostgreSQL", options: {
  host: process.env.VELMORINE_PG_HOST ?? "127.0.0.1", port: Number(process.env.VELMORINE_PG_PORT), user: "velmorine",
  password: process.env.VELMORINE_PG_PASSWORD ?? "", database: process.env.VELMORINE_PG_DATABASE ?? "velmorine", tls: { mode: "Disabled", config: {} } } } })))')
mkdir -p "$out"
WEBKIT_DISABLE_COMPOSITING_MODE=1 xvfb-run -a -s "-screen 0 1280x800x24" /usr/bin/python3 "$here/webkit-snapshot.py" \
  "$base/database.html?connection=$connection" "$cid" "$schema" "$out/dashboard-webkit.png"
echo "webkit screenshot: $out/dashboard-webkit.png"
