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

passed=$((module_pass + browser_pass))
failed=$((module_fail + browser_fail))
[ "$module_status" -ne 0 ] && [ "$module_fail" -eq 0 ] && failed=$((failed + 1))
echo "web: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$module_status" -eq 0 ] && [ "$browser_status" -eq 0 ]
