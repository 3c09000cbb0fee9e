#!/usr/bin/env bash
# Starts or stops a throwaway MariaDB 10.11 on a free 127.0.0.1 port.
#
#   mariadb.sh start DIR     new data folder DIR/mariadb; prints VELMORINE_MARIADB_* exports
#   mariadb.sh restart DIR   starts the server of an existing DIR/mariadb again on its port
#   mariadb.sh stop DIR      kills the server at once (no clean shutdown)
#
# Accounts (password "velmorine-test"), all with every right on the database velmorine:
#   velmorine     any connection, also global rights (tests create and drop freely)
#   tls_user      TLS connections only (REQUIRE SSL)
#   x509_user     TLS with a client certificate signed by the test CA (REQUIRE X509)
# The server certificate is for localhost and 127.0.0.1, signed by the test CA in
# DIR/mariadb/certs (ca.crt, client.crt, client.key).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

cmd=${1:?start|restart|stop}
dir=${2:?data folder}
root="$dir/mariadb"
server=$(command -v mariadbd || echo /usr/sbin/mariadbd)
[ -x "$server" ] || { echo "mariadb.sh: mariadb-server is not installed" >&2; exit 1; }

launch() {
  local port
  port=$(cat "$root/port")
  peer_as_user "$server" --defaults-file="$root/my.cnf" >>"$root/server.log" 2>&1 &
  echo $! > "$root/launcher.pid"
  for _ in $(seq 1 300); do
    if [ -S "$root/mysql.sock" ] && peer_wait_port "$port"; then return 0; fi
    sleep 0.1
  done
  echo "mariadb.sh: the server did not start; see $root/server.log" >&2
  tail -20 "$root/server.log" >&2
  exit 1
}

case "$cmd" in
start)
  mkdir -p "$root"
  peer_make_certs "$root/certs" >/dev/null
  port=$(peer_free_port)
  echo "$port" > "$root/port"
  cat > "$root/my.cnf" <<CNF
[mariadbd]
datadir=$root/data
socket=$root/mysql.sock
pid-file=$root/mariadbd.pid
port=$port
bind-address=127.0.0.1
skip-name-resolve
skip-log-bin
character-set-server=utf8mb4
collation-server=utf8mb4_general_ci
ssl-ca=$root/certs/ca.crt
ssl-cert=$root/certs/server.crt
ssl-key=$root/certs/server.key
innodb-buffer-pool-size=64M
innodb-log-file-size=16M
innodb-flush-log-at-trx-commit=0
innodb-doublewrite=0
max-connections=300
max-allowed-packet=64M
CNF
  peer_chown "$root"
  peer_as_user mariadb-install-db --defaults-file="$root/my.cnf" --auth-root-authentication-method=socket \
    --skip-test-db >"$root/install.log" 2>&1 || { cat "$root/install.log" >&2; exit 1; }
  launch
  # Connecting as ourselves over the socket: the install gives the running OS user's account socket login.
  peer_as_user mariadb --no-defaults --socket="$root/mysql.sock" -u "$(peer_as_user id -un)" <<SQL
CREATE DATABASE velmorine;
CREATE USER 'velmorine'@'%' IDENTIFIED BY 'velmorine-test';
GRANT ALL ON *.* TO 'velmorine'@'%' WITH GRANT OPTION;
CREATE USER 'tls_user'@'%' IDENTIFIED BY 'velmorine-test' REQUIRE SSL;
GRANT ALL ON velmorine.* TO 'tls_user'@'%';
CREATE USER 'x509_user'@'%' IDENTIFIED BY 'velmorine-test' REQUIRE X509;
GRANT ALL ON velmorine.* TO 'x509_user'@'%';
SQL
  echo "export VELMORINE_MARIADB_HOST=127.0.0.1"
  echo "export VELMORINE_MARIADB_PORT=$port"
  echo "export VELMORINE_MARIADB_USER=velmorine"
  echo "export VELMORINE_MARIADB_PASSWORD=velmorine-test"
  echo "export VELMORINE_MARIADB_DATABASE=velmorine"
  echo "export VELMORINE_MARIADB_CERTS=$root/certs"
  echo "export VELMORINE_MARIADB_SOCKET=$root/mysql.sock"
  ;;
restart)
  [ -f "$root/port" ] || { echo "mariadb.sh: no server was started in $dir" >&2; exit 1; }
  launch
  ;;
stop)
  if [ -f "$root/mariadbd.pid" ]; then
    pid=$(cat "$root/mariadbd.pid" 2>/dev/null || true)
    if [ -n "$pid" ]; then
      kill -9 "$pid" 2>/dev/null || true
      for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    fi
    rm -f "$root/mariadbd.pid" "$root/mysql.sock"
  fi
  ;;
*) echo "mariadb.sh: unknown command $cmd" >&2; exit 2 ;;
esac
