# Shared helpers of the peer scripts (sourced).

# A free TCP port on 127.0.0.1, chosen by the kernel.
peer_free_port() {
  python3 - <<'PY'
import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])
s.close()
PY
}

# Runs a command as the unprivileged peer user when we are root (servers such as
# PostgreSQL refuse to run as root); as ourselves otherwise.
peer_user=velmorine-peer
peer_ensure_user() {
  if [ "$(id -u)" -eq 0 ] && ! id "$peer_user" >/dev/null 2>&1; then
    useradd --system --no-create-home --shell /usr/sbin/nologin "$peer_user"
  fi
}
peer_as_user() {
  if [ "$(id -u)" -eq 0 ]; then
    peer_ensure_user
    runuser -u "$peer_user" -- "$@"
  else
    "$@"
  fi
}

peer_chown() {
  peer_ensure_user
  if [ "$(id -u)" -eq 0 ]; then chown -R "$peer_user" "$@"; fi
}

# Waits until a TCP port accepts connections (at most ~20 s).
peer_wait_port() {
  local port=$1
  for _ in $(seq 1 200); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  return 1
}

# A self-signed CA and a server certificate for 127.0.0.1 and localhost.
peer_make_certs() {
  local dir=$1
  mkdir -p "$dir"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=velmorine test CA" \
    -keyout "$dir/ca.key" -out "$dir/ca.crt" 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" \
    -keyout "$dir/server.key" -out "$dir/server.csr" 2>/dev/null
  printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n' > "$dir/ext.cnf"
  openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.crt" -CAkey "$dir/ca.key" -CAcreateserial \
    -days 2 -extfile "$dir/ext.cnf" -out "$dir/server.crt" 2>/dev/null
  # a client certificate signed by the same CA, for client-certificate tests
  openssl req -newkey rsa:2048 -nodes -subj "/CN=cert_user" \
    -keyout "$dir/client.key" -out "$dir/client.csr" 2>/dev/null
  openssl x509 -req -in "$dir/client.csr" -CA "$dir/ca.crt" -CAkey "$dir/ca.key" -CAcreateserial \
    -days 2 -out "$dir/client.crt" 2>/dev/null
  chmod 600 "$dir"/*.key
}
