#!/usr/bin/env bash
# Runs every test of a build folder: unit tests, then the peer tests against real
# servers started here on loopback, then whatever other suites exist (browser, web).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
jobs=${JOBS:-$(nproc)}

peers_dir=$(mktemp -d /tmp/velmorine-peers.XXXXXX)
chmod 755 "$peers_dir"
cleanup() { "$top/tests/peers/stop-all.sh" "$peers_dir" || true; rm -rf "$peers_dir"; }
trap cleanup EXIT

# shellcheck disable=SC1091
source "$top/tests/peers/start-all.sh" "$peers_dir"
export VELMORINE_REQUIRE_PEERS=1

cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 900
