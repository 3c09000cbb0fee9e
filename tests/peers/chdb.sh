#!/usr/bin/env bash
# Starts or stops the ClickHouse peer: the real ClickHouse engine as chDB
# (npm, pinned in tests/peers/chdb/package-lock.json; the engine library
# comes inside its npm package) behind a loopback HTTP interface (server.js),
# on a free 127.0.0.1 port with a throwaway data folder.
#
#   chdb.sh start DIR   prints shell assignments (VELMORINE_CLICKHOUSE_*) for the caller to eval
#   chdb.sh stop DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

cmd=${1:?start|stop}
dir=${2:?data folder}

case "$cmd" in
start)
  if [ ! -d "$here/chdb/node_modules/chdb" ]; then
    (cd "$here/chdb" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >&2)
  fi
  rm -rf "$dir/chdb"
  mkdir -p "$dir/chdb/data"
  port=$(peer_free_port)
  password=velmorine-ch
  nohup node "$here/chdb/server.js" "$port" "$dir/chdb/data" default "$password" \
    > "$dir/chdb/server.log" 2>&1 < /dev/null &
  echo $! > "$dir/chdb/chdb.pid"
  peer_wait_port "$port"
  echo "export VELMORINE_CLICKHOUSE_PORT=$port"
  echo "export VELMORINE_CLICKHOUSE_USER=default"
  echo "export VELMORINE_CLICKHOUSE_PASSWORD=$password"
  ;;
stop)
  if [ -f "$dir/chdb/chdb.pid" ]; then
    pid=$(cat "$dir/chdb/chdb.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    rm -f "$dir/chdb/chdb.pid"
  fi
  ;;
*) echo "chdb.sh: unknown command $cmd" >&2; exit 2 ;;
esac
