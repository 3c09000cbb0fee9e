#!/usr/bin/env bash
# Starts or stops the stand-in Trino/Presto coordinator (trino/coordinator.js:
# the statement protocol by each query's state), on a free 127.0.0.1 port.
# Neither engine runs here; npm's trino-client and presto-client (pinned in
# trino/package-lock.json) prove the stand-in in the tests.
#
#   trino.sh start DIR   prints shell assignments (VELMORINE_TRINO_*) for the caller to eval
#   trino.sh stop DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

cmd=${1:?start|stop}
dir=${2:?data folder}

case "$cmd" in
start)
  mkdir -p "$dir/trino"
  port=$(peer_free_port)
  nohup node "$here/trino/coordinator.js" "$port" > "$dir/trino/server.log" 2>&1 < /dev/null &
  echo $! > "$dir/trino/coordinator.pid"
  peer_wait_port "$port"
  echo "export VELMORINE_TRINO_URL=http://127.0.0.1:$port"
  echo "export VELMORINE_TRINO_HOST=127.0.0.1"
  echo "export VELMORINE_TRINO_PORT=$port"
  ;;
stop)
  if [ -f "$dir/trino/coordinator.pid" ]; then
    pid=$(cat "$dir/trino/coordinator.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    rm -f "$dir/trino/coordinator.pid"
  fi
  ;;
*) echo "trino.sh: unknown command $cmd" >&2; exit 2 ;;
esac
