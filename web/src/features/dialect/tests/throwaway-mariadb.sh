#!/usr/bin/env bash
# A MariaDB server for the dialect tests when no MariaDB peer was started:
#   throwaway-mariadb.sh start DIR   prints "PORT" once the server answers
#   throwaway-mariadb.sh stop DIR
# Root without password over TCP on 127.0.0.1, data in DIR, nothing kept.
set -euo pipefail
peers=$(cd "$(dirname "$0")/../../../../../tests/peers" && pwd)
source "$peers/common.sh"
cmd=${1:?start|stop}
dir=${2:?data folder}
case "$cmd" in
start)
  command -v mariadbd >/dev/null || { echo "mariadbd is not installed" >&2; exit 1; }
  mkdir -p "$dir/data"
  peer_chown "$dir"
  port=$(peer_free_port)
  peer_as_user mariadb-install-db --no-defaults --datadir="$dir/data" --auth-root-authentication-method=normal \
    --skip-test-db >"$dir/install.log" 2>&1
  peer_as_user mariadbd --no-defaults --datadir="$dir/data" --socket="$dir/mysqld.sock" --pid-file="$dir/mysqld.pid" \
    --bind-address=127.0.0.1 --port="$port" --skip-grant-tables=0 --innodb-buffer-pool-size=32M \
    --innodb-log-file-size=8M --skip-log-bin --character-set-server=utf8mb4 --collation-server=utf8mb4_bin \
    >"$dir/server.log" 2>&1 &
  server=$!
  # A first start sets up InnoDB, which takes a while on a busy machine: wait
  # as long as the server lives (up to a minute), not a fixed few seconds.
  for _ in $(seq 1 600); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then echo "$port"; exit 0; fi
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  cat "$dir/server.log" >&2
  exit 1
  ;;
stop)
  if [ -f "$dir/mysqld.pid" ]; then
    pid=$(cat "$dir/mysqld.pid")
    kill "$pid" 2>/dev/null || true
    # The data folder is removed next: wait until the server has let go of it.
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  fi
  ;;
esac
