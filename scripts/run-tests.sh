#!/usr/bin/env bash
# Builds what is missing of a build folder and runs every test of it: the
# front end's module and browser tests, the services' clients against our
# stand-ins, the desktop lane, short fuzz runs and the C++ unit and peer tests
# (ctest), with real servers started here on loopback.
#
# The suites run side by side where they share nothing: the suites that use
# the peers (module tests, the real bridge's browser tests, the desktop lane,
# ctest) one after another, since some of them count the servers' connections
# or keys; beside them the ones that do not (the stub shell's browser tests,
# the service clients, the fuzz runs). The stub shell's browser tests and the
# service clients need only the pages, so they run while the C++ build does.
# CPU-bound work (the build, the fuzz build and runs) runs at a lower
# priority, so the browser suites, which wait more than they compute, keep
# their pace beside it.
#
# Each suite writes its own log in BUILD/test-logs/NAME.log; its end is one
# line "== NAME: passed|FAILED (N s)", a failed one with its failures. The run
# ends with the seconds of each suite, ctest's summary and one line
# "suites: N passed, N failed"; it exits non-zero when anything failed.
#   scripts/run-tests.sh [BUILD]
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "${1:-build}"
build=$(cd "${1:-build}" && pwd)
jobs=${JOBS:-$(nproc)}
logs="$build/test-logs"
rm -rf "$logs"
mkdir -p "$logs"
run_start=$SECONDS

declare -A pid=() began=() took=() outcome=()
order=()
passed=0
failed=0

# start NAME COMMAND...: runs COMMAND as suite NAME in the background, in a
# process group of its own (so that an early end stops all of it).
start() {
  local name=$1
  shift
  order+=("$name")
  began[$name]=$(date +%s)
  # (the suite notes its own end: it may end long before it is waited for)
  setsid bash -c '"$@"; rc=$?; date +%s >"$0"; exit $rc' "$logs/$name.end" "$@" >"$logs/$name.log" 2>&1 </dev/null &
  pid[$name]=$!
}

# finish NAME: waits for suite NAME and reports it.
finish() {
  local name=$1 rc
  wait "${pid[$name]}"
  rc=$?
  unset "pid[$name]"
  took[$name]=$(($(cat "$logs/$name.end" 2>/dev/null || date +%s) - began[$name]))
  local last
  last=$(grep -E '[0-9]+ passed, [0-9]+ failed|tests passed' "$logs/$name.log" | tail -n 1)
  # node's test runner in TAP: its closing counts
  [ -z "$last" ] && grep -q '^# pass ' "$logs/$name.log" &&
    last="$(sed -n 's/^# pass //p' "$logs/$name.log" | tail -n 1) passed, $(sed -n 's/^# fail //p' "$logs/$name.log" | tail -n 1) failed"
  if [ "$rc" -eq 0 ]; then
    outcome[$name]=passed
    passed=$((passed + 1))
    echo "== $name: passed (${took[$name]} s)${last:+: $last}"
  else
    outcome[$name]=FAILED
    failed=$((failed + 1))
    echo "== $name: FAILED (${took[$name]} s, exit $rc; whole log: $logs/$name.log)"
    failures "$name"
  fi
}

# failures NAME: the part of a failed suite's log that shows what failed.
failures() {
  local log="$logs/$1.log"
  case $1 in
    ctest*)
      # --output-on-failure prints a failed test's output after its result line.
      awk '/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: .*\*\*\*/{show=1; print; next}
           show && /^ *(Start +[0-9]+:|[0-9]+\/[0-9]+ Test +#)|tests passed, /{show=0}
           show{print}' "$log" | tail -n 400
      sed -n '/tests passed, /,$p' "$log" ;;
    build) awk '/^FAILED: /{show=1} show{print}' "$log" | head -n 200; tail -n 5 "$log" ;;
    *) tail -n 150 "$log" ;;
  esac
}

peers_dir=$(mktemp -d /tmp/velmorine-peers.XXXXXX)
chmod 755 "$peers_dir"
cleanup() {
  local p
  for p in "${pid[@]}"; do kill -TERM -- "-$p" 2>/dev/null; done
  "$top/tests/peers/stop-all.sh" "$peers_dir" >/dev/null 2>&1 || true
  rm -rf "$peers_dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export VELMORINE_BUILD_DIR="$build"
export VELMORINE_WEB_LOGS="$logs"
nice_cpu=(nice -n 10)

# The pages first (type check and build, once: the C++ build then embeds the
# same web/dist), then what needs only them beside the C++ build.
start web-build "$top/web/run-tests.sh" build
finish web-build
[ "${outcome[web-build]}" = passed ] && start web-stub "$top/web/run-tests.sh" stub
# The services' own client libraries against our stand-ins for them.
start clients node --test --test-reporter=tap "$top/tests/clients/"
start build "${nice_cpu[@]}" cmake --build "$build" -j "$jobs"

echo "== peers (log: $logs/peers.log)"
peers_began=$SECONDS
# shellcheck disable=SC1091
source "$top/tests/peers/start-all.sh" "$peers_dir" >"$logs/peers.log" 2>&1
export VELMORINE_REQUIRE_PEERS=1
took[peers]=$((SECONDS - peers_began))

finish build
if [ "${outcome[build]}" != passed ]; then
  echo "suites: $passed passed, $failed failed (the build failed; nothing else ran)"
  exit 1
fi

# Short fuzz runs of the decoders of outside input, beside the rest.
if command -v clang++-14 >/dev/null; then
  start fuzz "${nice_cpu[@]}" env VELMORINE_FUZZ_BUILD="$build-fuzz" VELMORINE_FUZZ_LOGS="$logs" \
    "$top/scripts/fuzz-all.sh" "${VELMORINE_FUZZ_SECONDS:-20}"
fi

# The suites on the peers, one at a time: ctest first, whose CPU-bound
# tests leave the fuzz build little room; the browser suites after it, whose
# waits leave the fuzz build and runs room enough.
start ctest bash -c 'cd "$1" && ctest --output-on-failure -j "$2" --timeout 900' ctest "$build" "$jobs"
finish ctest
start web-module "$top/web/run-tests.sh" module
finish web-module
start web-bridge "$top/web/run-tests.sh" bridge
finish web-bridge
# The desktop lane: the built application in a real X session of its own, its
# pages through WebKitGTK's WebDriver, its native menus and dialogs through
# the accessibility tree (tests/desktop).
if [ -x "$build/app/velmorine" ]; then
  start desktop bash -c 'node --test "$1/tests/desktop/page_operations.test.mjs" && "$1/tests/desktop/run.sh" "$2" "$2/desktop-lane"' \
    desktop "$top" "$build"
  finish desktop
fi

for name in web-stub clients fuzz; do
  [ -n "${pid[$name]:-}" ] && finish "$name"
done

line="suite seconds:"
for name in "${order[@]}"; do line+=" $name ${took[$name]}"; done
echo "$line, peers ${took[peers]} (whole run $((SECONDS - run_start)))"
# ctest's summary, the last lines of the run.
sed -n '/tests passed, /,/Total Test time/p' "$logs/ctest.log"
echo "suites: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
