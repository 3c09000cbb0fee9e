#!/usr/bin/env bash
# Brings a Debian 12 machine to a state where the project builds and its tests run.
# Only Debian's packages and the npm registry are used. Quick when all is present.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

want=$(grep -v -E '^\s*(#|$)' "$top/scripts/apt-packages.txt" | tr '\n' ' ')
missing=()
for p in $want; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# Node.js may come from elsewhere than Debian (with its own npm); only the commands matter.
command -v node >/dev/null && command -v npm >/dev/null || missing+=(nodejs npm)
if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  # Services are started by the tests themselves, never by the package scripts.
  if [ "$(id -u)" -eq 0 ] && [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' > /usr/sbin/policy-rc.d && chmod +x /usr/sbin/policy-rc.d
  fi
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# npm trees pinned by their lock files; install scripts never run.
for dir in third_party/sqlite drivers web tests/clients tests/peers/s3rver tests/peers/trino tests/peers/chdb tools/velmorine-ipc/tests/turso-client components/engines/databricks/tests/fake; do
  [ -f "$top/$dir/package-lock.json" ] || continue
  stamp="$top/$dir/node_modules/.velmorine-lock"
  if [ -f "$stamp" ] && cmp -s "$stamp" "$top/$dir/package-lock.json"; then continue; fi
  echo "install-deps: npm ci in $dir"
  (cd "$top/$dir" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
  cp "$top/$dir/package-lock.json" "$stamp"
done
