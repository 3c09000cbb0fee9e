#!/usr/bin/env bash
# Starts or stops a throwaway PostgreSQL 15 on a free 127.0.0.1 port.
#
#   postgres.sh start DIR   prints shell assignments (VELMORINE_PG_*) for the caller to eval
#   postgres.sh stop DIR
#
# Roles (password "velmorine-test" unless trust): velmorine (superuser, trust),
# trust_user (trust), password_user (password), md5_user (md5, md5-stored password),
# scram_user (scram-sha-256), ssl_user (scram, TLS connections only). Database: velmorine.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

cmd=${1:?start|stop}
dir=${2:?data folder}
bin=$(ls -d /usr/lib/postgresql/15/bin 2>/dev/null || true)
[ -n "$bin" ] || { echo "postgres.sh: PostgreSQL 15 is not installed" >&2; exit 1; }

case "$cmd" in
start)
  mkdir -p "$dir/pg"
  peer_make_certs "$dir/pg/certs" >/dev/null
  peer_chown "$dir/pg"
  port=$(peer_free_port)
  peer_as_user "$bin/initdb" -D "$dir/pg/data" -U velmorine --auth=trust -E UTF8 --locale=C.UTF-8 >/dev/null
  cat >> "$dir/pg/data/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = '$dir/pg'
ssl = on
ssl_cert_file = '$dir/pg/certs/server.crt'
ssl_key_file = '$dir/pg/certs/server.key'
ssl_ca_file = '$dir/pg/certs/ca.crt'
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 200
CONF
  cat > "$dir/pg/data/pg_hba.conf" <<HBA
local   all all                             trust
host    all velmorine     127.0.0.1/32      trust
host    all trust_user    127.0.0.1/32      trust
host    all password_user 127.0.0.1/32      password
host    all md5_user      127.0.0.1/32      md5
host    all scram_user    127.0.0.1/32      scram-sha-256
hostssl all ssl_user      127.0.0.1/32      scram-sha-256
hostssl all cert_user     127.0.0.1/32      cert
HBA
  peer_as_user "$bin/pg_ctl" -D "$dir/pg/data" -l "$dir/pg/server.log" -w -t 30 start >/dev/null
  psql=("$bin/psql" -X -q -h "$dir/pg" -p "$port" -U velmorine -d postgres -v ON_ERROR_STOP=1)
  peer_as_user "${psql[@]}" <<SQL >/dev/null
CREATE DATABASE velmorine;
CREATE ROLE trust_user LOGIN;
CREATE ROLE password_user LOGIN PASSWORD 'velmorine-test';
SET password_encryption = 'md5';
CREATE ROLE md5_user LOGIN PASSWORD 'velmorine-test';
SET password_encryption = 'scram-sha-256';
CREATE ROLE scram_user LOGIN PASSWORD 'velmorine-test';
CREATE ROLE ssl_user LOGIN PASSWORD 'velmorine-test';
CREATE ROLE cert_user LOGIN;
GRANT ALL ON DATABASE velmorine TO trust_user, password_user, md5_user, scram_user, ssl_user, cert_user;
\c velmorine
GRANT ALL ON SCHEMA public TO PUBLIC;
SQL
  echo "export VELMORINE_PG_HOST=127.0.0.1"
  echo "export VELMORINE_PG_PORT=$port"
  echo "export VELMORINE_PG_PASSWORD=velmorine-test"
  echo "export VELMORINE_PG_DATABASE=velmorine"
  echo "export VELMORINE_PG_CERTS=$dir/pg/certs"
  ;;
stop)
  if [ -f "$dir/pg/data/postmaster.pid" ]; then
    peer_as_user "$bin/pg_ctl" -D "$dir/pg/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  ;;
*) echo "postgres.sh: unknown command $cmd" >&2; exit 2 ;;
esac
