# Sourced by scripts/run-tests.sh: starts every peer server into folder $1 and
# exports the variables the peer tests read. Each peer has a script NAME.sh here
# with "start DIR" (prints export lines) and "stop DIR".
peers_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
for peer in postgres mariadb redis openssh s3rver kerberos trino chdb; do
  [ -x "$peers_here/$peer.sh" ] || continue
  echo "peers: starting $peer"
  eval "$("$peers_here/$peer.sh" start "$1")"
done
