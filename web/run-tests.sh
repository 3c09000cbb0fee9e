#!/usr/bin/env bash
# The front end's tests: type check and build, module tests (Vitest), then the
# browser tests (node's test runner driving Debian's Chromium through
# playwright-core). Ends with one line "web: N passed, N failed"; exits
# non-zero when anything failed.
#   VELMORINE_WEB_BASE_URL  run the browser tests against that server instead of e2e/server.mjs
#   VELMORINE_CHROMIUM      the browser binary (default /usr/bin/chromium)
set -uo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d /tmp/velmorine-web-tests.XXXXXX)
trap 'rm -rf "$work"' EXIT

stamp=node_modules/.velmorine-lock
if ! cmp -s package-lock.json "$stamp" 2>/dev/null; then
  npm ci --ignore-scripts --no-audit --no-fund --loglevel=error || { echo "web: 0 passed, 1 failed"; exit 1; }
  cp package-lock.json "$stamp"
fi

echo "== web: type check and build"
if ! npm run --silent build >"$work/build.log" 2>&1; then
  cat "$work/build.log"
  echo "web: 0 passed, 1 failed"
  exit 1
fi

echo "== web: module tests"
npx vitest run --reporter=default --reporter=json --outputFile.json="$work/vitest.json"
module_status=$?
read -r module_pass module_fail < <(node -e '
  try { const r = require(process.argv[1]); console.log(r.numPassedTests, r.numFailedTests + (r.numTotalTests ? 0 : 1)); }
  catch { console.log(0, 1); }' "$work/vitest.json")

echo "== web: browser tests"
browser=${VELMORINE_CHROMIUM:-/usr/bin/chromium}
if [ ! -x "$browser" ]; then
  echo "browser tests need Debian's chromium package ($browser is missing)"
  browser_status=1; browser_pass=0; browser_fail=1
else
  node --test --test-concurrency=1 --test-reporter=tap e2e/ | tee "$work/e2e.tap"
  browser_status=${PIPESTATUS[0]}
  browser_pass=$(sed -n 's/^# pass \([0-9]*\)$/\1/p' "$work/e2e.tap" | tail -1)
  browser_fail=$(sed -n 's/^# fail \([0-9]*\)$/\1/p' "$work/e2e.tap" | tail -1)
  browser_pass=${browser_pass:-0}
  browser_fail=${browser_fail:-1}
  [ "$browser_status" -ne 0 ] && [ "$browser_fail" -eq 0 ] && browser_fail=1
fi

# The same browser tests against the real loopback bridge (the built pages and
# the application's own command table), when the bridge executable is built.
# Tests that need the stub server's hooks skip themselves there.
bridge="${VELMORINE_BUILD_DIR:-../build}/app/velmorine-bridge"
real_pass=0; real_fail=0
if [ -z "${VELMORINE_WEB_BASE_URL:-}" ] && [ -x "$bridge" ] && [ -x "$browser" ]; then
  echo "== web: browser tests against the real bridge"
  mkdir -p "$work/bridge-data"
  "$bridge" --data-dir "$work/bridge-data" >"$work/bridge.out" 2>"$work/bridge.err" &
  bridge_pid=$!
  url=""
  for _ in $(seq 1 100); do
    url=$(sed -n 's/^bridge //p' "$work/bridge.out" | head -n 1)
    [ -n "$url" ] && break
    sleep 0.1
  done
  if [ -z "$url" ]; then
    cat "$work/bridge.err"; real_fail=1
  else
    VELMORINE_WEB_BASE_URL="$url" VELMORINE_BRIDGE_LOG="$work/bridge.out" node --test --test-concurrency=1 --test-reporter=tap e2e/ >"$work/real.tap"
    real_status=$?
    real_pass=$(sed -n 's/^# pass \([0-9]*\)$/\1/p' "$work/real.tap" | tail -1)
    real_fail=$(sed -n 's/^# fail \([0-9]*\)$/\1/p' "$work/real.tap" | tail -1)
    real_pass=${real_pass:-0}; real_fail=${real_fail:-1}
    [ "$real_status" -ne 0 ] && [ "$real_fail" -eq 0 ] && real_fail=1
    # Each failed test (at any depth) with its diagnostics, then the totals.
    [ "$real_fail" -ne 0 ] && awk '/^ *not ok /{show=1} show{print} show&&/^ *\.\.\.$/{show=0} /^# /&&!show{print}' "$work/real.tap"
    echo "real bridge: $real_pass passed, $real_fail failed"
  fi
  kill "$bridge_pid" 2>/dev/null; wait "$bridge_pid" 2>/dev/null
fi

passed=$((module_pass + browser_pass + real_pass))
failed=$((module_fail + browser_fail + real_fail))
[ "$module_status" -ne 0 ] && [ "$module_fail" -eq 0 ] && failed=$((failed + 1))
echo "web: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$module_status" -eq 0 ] && [ "$browser_status" -eq 0 ]
