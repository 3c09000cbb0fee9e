#!/usr/bin/env bash
# Starts or stops a throwaway OpenSSH server on two free 127.0.0.1 ports, run as
# an unprivileged user with its own host keys, and an ssh-agent for the tests.
#
#   openssh.sh start DIR   prints shell assignments (VELMORINE_SSH_*) for the caller to eval
#   openssh.sh stop DIR
#
# Logins (all as VELMORINE_SSH_USER, the user sshd runs as):
#   password   VELMORINE_SSH_PASSWORD (only when started as root: an unprivileged
#              sshd can check only its own user's password, through PAM's helper)
#   keys       $VELMORINE_SSH_KEYS/{ed25519,rsa_pem,ecdsa_pass} authorized
#              (ecdsa_pass has the passphrase "velmorine-test"), denied not authorized,
#              cert with cert-cert.pub signed by the user CA (the key itself not
#              authorized), plus the fixed test keys' *.pub of the proxy component
#   agent      VELMORINE_SSH_AGENT_SOCK holds agent_1 (refused), agent_2 (accepted)
#              and agent_3 (accepted, so a client that offered it would be seen)
# The second port re-keys every 256 KiB, for tests of traffic across re-keys.
# Every authentication attempt is logged to VELMORINE_SSH_LOG (LogLevel VERBOSE).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
source "$here/common.sh"

cmd=${1:?start|stop}
dir=${2:?data folder}/sshd
ssh_user=velmorine-ssh

sshd_user() {
  if [ "$(id -u)" -eq 0 ]; then echo "$ssh_user"; else id -un; fi
}
as_sshd_user() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u "$ssh_user" -- "$@"; else "$@"; fi
}

case "$cmd" in
start)
  command -v /usr/sbin/sshd >/dev/null || { echo "openssh.sh: openssh-server is not installed" >&2; exit 1; }
  mkdir -p "$dir/keys"
  password=""
  if [ "$(id -u)" -eq 0 ]; then
    if ! id "$ssh_user" >/dev/null 2>&1; then
      useradd --system --no-create-home --home-dir "$dir" --shell /usr/sbin/nologin "$ssh_user"
    fi
    # A random password made once per machine and kept root-only, so that
    # peer sets started side by side (a developer's beside a CI run) share
    # it instead of each one changing it under the other's tests. The
    # account has no shell: the password opens nothing but this server's
    # port forwarding.
    secret=/var/lib/velmorine-peers/ssh-password
    mkdir -p -m 0700 "${secret%/*}"
    exec 9>"$secret.lock"
    flock 9
    [ -s "$secret" ] || (umask 077; echo "velmorine-$(openssl rand -hex 8)" > "$secret")
    password=$(cat "$secret")
    # Set every time: the same value, so a running set's logins still work.
    echo "$ssh_user:$password" | chpasswd
    exec 9>&-
  fi
  user=$(sshd_user)

  ssh-keygen -q -t ed25519 -N '' -C host -f "$dir/host_ed25519"
  ssh-keygen -q -t rsa -b 2048 -N '' -C host -f "$dir/host_rsa"
  ssh-keygen -q -t ed25519 -N '' -C user-ca -f "$dir/user_ca"
  k="$dir/keys"
  ssh-keygen -q -t ed25519 -N '' -C ed25519 -f "$k/ed25519"
  ssh-keygen -q -t rsa -b 2048 -m PEM -N '' -C rsa_pem -f "$k/rsa_pem"
  ssh-keygen -q -t ecdsa -b 256 -N 'velmorine-test' -C ecdsa_pass -f "$k/ecdsa_pass"
  ssh-keygen -q -t ed25519 -N '' -C denied -f "$k/denied"
  ssh-keygen -q -t ed25519 -N '' -C cert -f "$k/cert"
  ssh-keygen -q -s "$dir/user_ca" -I velmorine-test -n "$user" -V -5m:+2d "$k/cert.pub"
  for i in 1 2 3; do ssh-keygen -q -t ed25519 -N '' -C "agent_$i" -f "$k/agent_$i"; done
  {
    cat "$k/ed25519.pub" "$k/rsa_pem.pub" "$k/ecdsa_pass.pub" "$k/agent_2.pub" "$k/agent_3.pub"
    cat "$repo"/components/proxy/tests/data/*.pub 2>/dev/null || true
  } > "$dir/authorized_keys"
  cp "$dir/user_ca.pub" "$dir/trusted_user_ca"

  port=$(peer_free_port)
  rekey_port=$(peer_free_port)
  while [ "$rekey_port" = "$port" ]; do rekey_port=$(peer_free_port); done
  cat > "$dir/sshd_config" <<CONF
ListenAddress 127.0.0.1
Port $port
Port $rekey_port
HostKey $dir/host_ed25519
HostKey $dir/host_rsa
PidFile $dir/sshd.pid
AuthorizedKeysFile $dir/authorized_keys
TrustedUserCAKeys $dir/trusted_user_ca
AllowUsers $user
StrictModes no
UsePAM yes
KbdInteractiveAuthentication no
PasswordAuthentication yes
PubkeyAuthentication yes
PermitRootLogin no
AllowTcpForwarding yes
PermitOpen any
X11Forwarding no
PrintMotd no
MaxAuthTries 10
MaxStartups 100:30:200
LogLevel VERBOSE
Match LocalPort $rekey_port
  RekeyLimit 256K
CONF
  if [ "$(id -u)" -eq 0 ]; then chown -R "$ssh_user" "$dir"; fi
  chmod 600 "$dir"/host_* "$dir/user_ca" "$k"/*
  chmod 755 "$dir" "$dir/keys"
  # The private user keys are read by the tests (as the caller), not by sshd.
  if [ "$(id -u)" -eq 0 ]; then chown -R root "$k"; chmod 644 "$k"/*.pub; fi
  touch "$dir/sshd.log"
  if [ "$(id -u)" -eq 0 ]; then chown "$ssh_user" "$dir/sshd.log"; fi
  as_sshd_user /usr/sbin/sshd -f "$dir/sshd_config" -E "$dir/sshd.log"
  peer_wait_port "$port" || { echo "openssh.sh: sshd did not start" >&2; cat "$dir/sshd.log" >&2; exit 1; }

  eval "$(ssh-agent -s -a "$dir/agent.sock")" >/dev/null
  echo "$SSH_AGENT_PID" > "$dir/agent.pid"
  for i in 1 2 3; do SSH_AUTH_SOCK="$dir/agent.sock" ssh-add -q "$k/agent_$i" 2>/dev/null; done

  echo "export VELMORINE_SSH_HOST=127.0.0.1"
  echo "export VELMORINE_SSH_PORT=$port"
  echo "export VELMORINE_SSH_REKEY_PORT=$rekey_port"
  echo "export VELMORINE_SSH_USER=$user"
  [ -n "$password" ] && echo "export VELMORINE_SSH_PASSWORD=$password"
  echo "export VELMORINE_SSH_KEYS=$k"
  echo "export VELMORINE_SSH_AGENT_SOCK=$dir/agent.sock"
  echo "export VELMORINE_SSH_LOG=$dir/sshd.log"
  echo "export VELMORINE_SSH_HOST_KEYS=$dir"
  ;;
stop)
  for f in sshd.pid agent.pid; do
    if [ -f "$dir/$f" ]; then kill "$(cat "$dir/$f")" 2>/dev/null || true; fi
  done
  ;;
*) echo "openssh.sh: unknown command $cmd" >&2; exit 2 ;;
esac
