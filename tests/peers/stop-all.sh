#!/usr/bin/env bash
# Stops every peer started into folder $1.
here=$(cd "$(dirname "$0")" && pwd)
for peer in postgres mariadb redis openssh s3rver kerberos trino chdb; do
  [ -x "$here/$peer.sh" ] && "$here/$peer.sh" stop "$1" || true
done
