#!/usr/bin/env bash
# Starts or stops a throwaway Redis 7 on free 127.0.0.1 ports: one plain port
# and one TLS port (self-signed CA; client certificates optional).
#
#   redis.sh start DIR   prints shell assignments (VELMORINE_REDIS_*) for the caller to eval
#   redis.sh stop DIR
#
# Users (ACL): default and velmorine, both with the password "velmorine-test"
# and every right; reader (same password) may only read. 4 databases, nothing
# is ever saved to disk.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

cmd=${1:?start|stop}
dir=${2:?data folder}
command -v redis-server >/dev/null || { echo "redis.sh: redis-server is not installed" >&2; exit 1; }

case "$cmd" in
start)
  mkdir -p "$dir/redis"
  peer_make_certs "$dir/redis/certs" >/dev/null
  port=$(peer_free_port)
  tls_port=$(peer_free_port)
  while [ "$tls_port" = "$port" ]; do tls_port=$(peer_free_port); done
  cat > "$dir/redis/redis.conf" <<CONF
bind 127.0.0.1
port $port
tls-port $tls_port
tls-cert-file $dir/redis/certs/server.crt
tls-key-file $dir/redis/certs/server.key
tls-ca-cert-file $dir/redis/certs/ca.crt
tls-auth-clients optional
databases 4
dir $dir/redis
pidfile $dir/redis/redis.pid
logfile $dir/redis/server.log
daemonize yes
save ""
appendonly no
protected-mode no
user default on >velmorine-test ~* &* +@all
user velmorine on >velmorine-test ~* &* +@all
user reader on >velmorine-test ~* &* -@all +@read +@connection +config|get +memory|usage +type +ttl
CONF
  peer_chown "$dir/redis"
  peer_as_user redis-server "$dir/redis/redis.conf"
  peer_wait_port "$port"
  peer_wait_port "$tls_port"
  echo "export VELMORINE_REDIS_HOST=127.0.0.1"
  echo "export VELMORINE_REDIS_PORT=$port"
  echo "export VELMORINE_REDIS_TLS_PORT=$tls_port"
  echo "export VELMORINE_REDIS_USER=velmorine"
  echo "export VELMORINE_REDIS_PASSWORD=velmorine-test"
  echo "export VELMORINE_REDIS_DATABASES=4"
  echo "export VELMORINE_REDIS_CERTS=$dir/redis/certs"
  ;;
stop)
  if [ -f "$dir/redis/redis.pid" ]; then
    pid=$(cat "$dir/redis/redis.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  fi
  ;;
*) echo "redis.sh: unknown command $cmd" >&2; exit 2 ;;
esac
