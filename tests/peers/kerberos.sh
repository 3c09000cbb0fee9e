#!/usr/bin/env bash
# Starts or stops a throwaway MIT Kerberos KDC on a free 127.0.0.1 port, run as
# an unprivileged user with its own realm, database and configuration files.
#
#   kerberos.sh start DIR   prints shell assignments (VELMORINE_KRB5_*) for the caller to eval
#   kerberos.sh stop DIR
#
# Realm VELMORINE.TEST. The user principal VELMORINE_KRB5_USER has the password
# VELMORINE_KRB5_PASSWORD, and a ticket of it waits in VELMORINE_KRB5_CCACHE.
# The service keytab VELMORINE_KRB5_KEYTAB holds MSSQLSvc/localhost:PORT for
# each port of VELMORINE_KRB5_SERVICE_PORTS (free when the KDC started): a test
# server that logs users in with Kerberos listens on one of them, so that the
# name a client derives from host and port is a principal the KDC knows.
#
# Nothing is exported under the library's own names (KRB5_CONFIG, KRB5CCNAME):
# other clients of the run (libpq tries GSSAPI when a ticket is there) never
# see this realm; a test sets them for itself from the variables above.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

cmd=${1:?start|stop}
dir=${2:?data folder}/kerberos
realm=VELMORINE.TEST
password=velmorine-test

stop_kdc() {
  [ -f "$dir/kdc.pid" ] || return 0
  local pid
  pid=$(cat "$dir/kdc.pid")
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
}

krb_env() {
  env KRB5_CONFIG="$dir/krb5.conf" KRB5_KDC_PROFILE="$dir/kdc.conf" KRB5CCNAME="FILE:$dir/ccache" "$@"
}

case "$cmd" in
start)
  for tool in krb5kdc kdb5_util kadmin.local kinit; do
    command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] ||
      { echo "kerberos.sh: $tool is missing (krb5-kdc, krb5-admin-server, krb5-user)" >&2; exit 1; }
  done
  export PATH="$PATH:/usr/sbin"
  stop_kdc  # a KDC left from an earlier start into the same folder
  rm -rf "$dir"
  mkdir -p "$dir"
  kdc_port=$(peer_free_port)
  service_ports=""
  while [ "$(echo $service_ports | wc -w)" -lt 4 ]; do
    p=$(peer_free_port)
    case " $service_ports $kdc_port " in *" $p "*) continue ;; esac
    service_ports="$service_ports $p"
  done
  service_ports=${service_ports# }

  cat > "$dir/krb5.conf" <<CONF
[libdefaults]
  default_realm = $realm
  dns_lookup_kdc = false
  dns_lookup_realm = false
  dns_canonicalize_hostname = false
  rdns = false
  udp_preference_limit = 1
  ticket_lifetime = 12h
[realms]
  $realm = {
    kdc = 127.0.0.1:$kdc_port
  }
[domain_realm]
  localhost = $realm
CONF
  cat > "$dir/kdc.conf" <<CONF
[kdcdefaults]
  kdc_listen = 127.0.0.1:$kdc_port
  kdc_tcp_listen = 127.0.0.1:$kdc_port
[realms]
  $realm = {
    database_name = $dir/principal
    key_stash_file = $dir/stash
    acl_file = $dir/kadm5.acl
    max_life = 12h
  }
[logging]
  kdc = FILE:$dir/kdc.log
CONF
  : > "$dir/kadm5.acl"
  # The master key only guards this throwaway database.
  krb_env kdb5_util create -s -r "$realm" -P "velmorine-master-$(openssl rand -hex 8)" >/dev/null
  krb_env kadmin.local -r "$realm" -q "addprinc -clearpolicy -pw $password velmorine" >/dev/null
  for p in $service_ports; do
    krb_env kadmin.local -r "$realm" -q "addprinc -clearpolicy -randkey MSSQLSvc/localhost:$p" >/dev/null
    krb_env kadmin.local -r "$realm" -q "ktadd -k $dir/service.keytab MSSQLSvc/localhost:$p" >/dev/null
  done
  peer_chown "$dir"
  peer_as_user env KRB5_CONFIG="$dir/krb5.conf" KRB5_KDC_PROFILE="$dir/kdc.conf" \
    krb5kdc -r "$realm" -P "$dir/kdc.pid"
  peer_wait_port "$kdc_port"
  echo "$password" | krb_env kinit "velmorine@$realm" >/dev/null
  echo "export VELMORINE_KRB5_REALM=$realm"
  echo "export VELMORINE_KRB5_CONFIG=$dir/krb5.conf"
  echo "export VELMORINE_KRB5_CCACHE=FILE:$dir/ccache"
  echo "export VELMORINE_KRB5_KEYTAB=$dir/service.keytab"
  echo "export VELMORINE_KRB5_USER=velmorine@$realm"
  echo "export VELMORINE_KRB5_PASSWORD=$password"
  echo "export VELMORINE_KRB5_KDC_PORT=$kdc_port"
  echo "export VELMORINE_KRB5_SERVICE_PORTS='$service_ports'"
  ;;
stop)
  stop_kdc
  ;;
*) echo "kerberos.sh: unknown command $cmd" >&2; exit 2 ;;
esac
