#!/usr/bin/env bash
# Runs every test of a build folder: the suites that live outside ctest (the
# front end's module and browser tests, short fuzz runs), then the C++ unit and
# peer tests (ctest), with real servers started here on loopback.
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
export VELMORINE_BUILD_DIR="$build"

status=0

if [ -x "$top/web/run-tests.sh" ]; then
  echo "== front end tests"
  "$top/web/run-tests.sh" || status=1
fi

# The services' own client libraries against our stand-ins for them.
echo "== service clients against the stand-ins"
node --test "$top/tests/clients/" || status=1

# The desktop lane: the built application in a real X session, its pages
# through WebKitGTK's WebDriver, its native menus and dialogs through the
# accessibility tree (tests/desktop).
if [ -x "$build/app/velmorine" ]; then
  echo "== desktop lane"
  node --test "$top/tests/desktop/page_operations.test.mjs" || status=1
  "$top/tests/desktop/run.sh" "$build" "$build/desktop-lane" || status=1
fi

# Short fuzz runs of the decoders of outside input, sharing one clang build
# folder; only a failing run prints its whole output.
if command -v clang++-14 >/dev/null; then
  export VELMORINE_FUZZ_BUILD="$build-fuzz"
  for run in "$top"/components/*/fuzz/run.sh; do
    [ -x "$run" ] || continue
    name=$(basename "$(dirname "$(dirname "$run")")")
    log="$build/fuzz-$name.log"
    if "$run" "${VELMORINE_FUZZ_SECONDS:-20}" >"$log" 2>&1; then
      echo "== fuzz run: $name: $(grep -E '^Done [0-9]+ runs' "$log" | tail -n 1)"
    else
      echo "== fuzz run: $name FAILED"; tail -n 60 "$log"; status=1
    fi
  done
fi

# The C++ unit and peer tests last, so their summary closes the output.
(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 900) || status=1

exit $status
