#!/usr/bin/env bash
# The front end's tests, in parts:
#   build   type check and build (skipped when dist/ already holds the pages
#           of these sources, as after the application's build)
#   module  module tests (Vitest)
#   stub    browser tests (node's test runner driving Debian's Chromium
#           through playwright-core) on the stub shell of e2e/server.mjs
#   bridge  the same browser tests against the real loopback bridge (the
#           built pages and the application's own command table), when the
#           bridge executable is built; tests that need the stub server's
#           hooks skip themselves there
#   web/run-tests.sh [PART ...]   (default: all four, in this order)
# scripts/run-tests.sh runs the build first, then the other parts side by side
# as suites of their own. Ends with one line "web: N passed, N failed" (with
# the part's name when one part is asked for); exits non-zero when anything
# failed.
#   VELMORINE_WEB_BASE_URL    run the stub part against that server instead of e2e/server.mjs
#   VELMORINE_CHROMIUM        the browser binary (default /usr/bin/chromium)
#   VELMORINE_SCREENSHOT_DIR  where the browser tests keep screenshots (default e2e-output; the
#                             bridge part keeps its own in real-bridge/ below it, so the two parts
#                             never write the same file)
#   VELMORINE_WEB_LOGS        a folder to keep the browser parts' whole TAP output in
set -uo pipefail
cd "$(dirname "$0")"
parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(build module stub bridge)
label="web"
[ ${#parts[@]} -eq 1 ] && label="web ${parts[0]}"
work=$(mktemp -d /tmp/velmorine-web-tests.XXXXXX)
trap 'rm -rf "$work"' EXIT
browser=${VELMORINE_CHROMIUM:-/usr/bin/chromium}
passed=0
failed=0

finish() {
  echo "$label: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}

stamp=node_modules/.velmorine-lock
if ! cmp -s package-lock.json "$stamp" 2>/dev/null; then
  npm ci --ignore-scripts --no-audit --no-fund --loglevel=error || { failed=1; finish; }
  cp package-lock.json "$stamp"
fi

part_build() {
  echo "== web: type check and build"
  if scripts/pages-current.sh; then
    echo "web: dist/ already holds the pages of these sources (the application's build type-checked and built them)"
    return
  fi
  if ! npm run --silent build >"$work/build.log" 2>&1; then
    cat "$work/build.log"
    failed=$((failed + 1))
  fi
}

part_module() {
  echo "== web: module tests"
  # The compiled matcher the module tests read (made by the build; quick when current).
  scripts/build-fuzzy-search.sh || { failed=$((failed + 1)); return; }
  npx vitest run --reporter=default --reporter=json --outputFile.json="$work/vitest.json"
  local status=$? pass fail
  read -r pass fail < <(node -e '
    try { const r = require(process.argv[1]); console.log(r.numPassedTests, r.numFailedTests + (r.numTotalTests ? 0 : 1)); }
    catch { console.log(0, 1); }' "$work/vitest.json")
  [ "$status" -ne 0 ] && [ "$fail" -eq 0 ] && fail=1
  passed=$((passed + pass))
  failed=$((failed + fail))
}

# browser_pass NAME FILE: the browser tests of e2e/ once, one file at a time,
# in TAP (kept as FILE.tap in VELMORINE_WEB_LOGS when set); the line of each
# test file, each failed test (at any depth) with its diagnostics, the totals.
browser_pass() {
  local name=$1 tap="${VELMORINE_WEB_LOGS:-$work}/$2.tap" status pass fail
  if [ ! -x "$browser" ]; then
    echo "browser tests need Debian's chromium package ($browser is missing)"
    failed=$((failed + 1))
    return
  fi
  node --test --test-concurrency=1 --test-reporter=tap e2e/ >"$tap"
  status=$?
  pass=$(sed -n 's/^# pass \([0-9]*\)$/\1/p' "$tap" | tail -1)
  fail=$(sed -n 's/^# fail \([0-9]*\)$/\1/p' "$tap" | tail -1)
  pass=${pass:-0}
  fail=${fail:-1}
  [ "$status" -ne 0 ] && [ "$fail" -eq 0 ] && fail=1
  grep -E '^(not )?ok ' "$tap"
  [ "$fail" -ne 0 ] && awk '/^ *not ok /{show=1} show{print} show&&/^ *\.\.\.$/{show=0} /^# /&&!show{print}' "$tap"
  echo "$name: $pass passed, $fail failed"
  passed=$((passed + pass))
  failed=$((failed + fail))
}

part_stub() {
  echo "== web: browser tests"
  browser_pass "stub shell" stub
}

part_bridge() {
  local bridge="${VELMORINE_BUILD_DIR:-../build}/app/velmorine-bridge"
  if [ -n "${VELMORINE_WEB_BASE_URL:-}" ]; then
    echo "web: no real bridge run (VELMORINE_WEB_BASE_URL names the server)"
    return
  fi
  if [ ! -x "$bridge" ]; then
    echo "web: no real bridge run ($bridge is not built)"
    return
  fi
  echo "== web: browser tests against the real bridge"
  mkdir -p "$work/bridge-data"
  "$bridge" --data-dir "$work/bridge-data" >"$work/bridge.out" 2>"$work/bridge.err" &
  local bridge_pid=$! url=""
  for _ in $(seq 1 100); do
    url=$(sed -n 's/^bridge //p' "$work/bridge.out" | head -n 1)
    [ -n "$url" ] && break
    sleep 0.1
  done
  if [ -z "$url" ]; then
    cat "$work/bridge.err"
    failed=$((failed + 1))
  else
    VELMORINE_WEB_BASE_URL="$url" VELMORINE_BRIDGE_LOG="$work/bridge.out" \
      VELMORINE_SCREENSHOT_DIR="${VELMORINE_SCREENSHOT_DIR:-$PWD/e2e-output}/real-bridge" browser_pass "real bridge" real-bridge
  fi
  kill "$bridge_pid" 2>/dev/null
  wait "$bridge_pid" 2>/dev/null
}

for part in "${parts[@]}"; do
  case $part in
    build | module | stub | bridge) "part_$part" ;;
    *) echo "web/run-tests.sh: unknown part $part (build, module, stub or bridge)"; failed=$((failed + 1)) ;;
  esac
done
finish
