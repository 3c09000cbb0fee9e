#!/usr/bin/env bash
# Runs every benchmark in bench/ against freshly started peers and prints one
# line per goal and a last line counting the goals that hold.
#
#   scripts/run-benchmarks.sh [build dir] [benchmark ...]
#
# A benchmark is a folder of bench/ with either a run.sh (given the build
# folder) or a CMake executable velmorine_bench_<folder> in the build tree.
# Each prints, besides its own figures, lines of the form
#   bench-result: <name> <measured> <op> <goal> <unit>
# (bench/report/include/bench_report/report.hpp, bench/report.mjs); its whole
# output is kept in the log folder that the last line names.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd) || exit 1
shift || true
only=("$@")

work=$(mktemp -d /tmp/velmorine-bench-XXXXXX)
chmod 755 "$work"  # the peers run as an unprivileged user below it
logs="$work/logs"
mkdir -p "$logs"
stop_peers() { "$top/tests/peers/stop-all.sh" "$work/peers" >/dev/null 2>&1; rm -rf "$work/peers"; }
trap stop_peers EXIT

# sql-formatter, the reference of the formatter benchmark, lives in bench/.
if ! (cd "$top/bench" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >"$logs/npm.log" 2>&1); then
  echo "bench: npm ci in bench/ failed (see $logs/npm.log); the sql-formatter comparison will be skipped"
fi

mkdir -p "$work/peers"
# shellcheck source=../tests/peers/start-all.sh
source "$top/tests/peers/start-all.sh" "$work/peers" >"$logs/peers.log" 2>&1 || {
  echo "bench: the peers did not start (see $logs/peers.log)"
  exit 1
}

held=0
goals=0
failed=0
run_one() {
  local name=$1 log="$logs/$1.log"
  local dir="$top/bench/$name" exe
  exe="$build/bench/$name/velmorine_bench_${name//-/_}"
  local start=$SECONDS
  if [ -f "$dir/run.sh" ]; then
    (cd "$top" && timeout 1800 bash "$dir/run.sh" "$build") >"$log" 2>&1
  elif [ -x "$exe" ]; then
    (cd "$work" && timeout 1800 "$exe") >"$log" 2>&1
  else
    echo "$(printf '%-40s' "$name") not built"
    failed=$((failed + 1))
    return
  fi
  local rc=$? took=$((SECONDS - start))
  local lines
  lines=$(grep '^bench-result: ' "$log")
  if [ -z "$lines" ]; then
    if [ $rc -ne 0 ]; then
      echo "$(printf '%-40s' "$name") FAILED (exit $rc, ${took} s; see $log)"
      failed=$((failed + 1))
    else
      echo "$(printf '%-40s' "$name") ran, no goal of its own (${took} s; see $log)"
    fi
    return
  fi
  while read -r _ figure measured op goal unit; do
    local verdict
    verdict=$(awk -v m="$measured" -v o="$op" -v g="$goal" 'BEGIN {
      ok = (o == "<=" && m <= g) || (o == "<" && m < g) || (o == ">=" && m >= g) || (o == ">" && m > g)
      print ok ? "holds" : "MISSED" }')
    goals=$((goals + 1))
    [ "$verdict" = holds ] && held=$((held + 1))
    printf '%-40s %10s %-2s  (goal %s %s %s)  %s\n' "$name/$figure" "$measured" "$unit" "$op" "$goal" "$unit" "$verdict"
  done <<<"$lines"
  if [ $rc -ne 0 ]; then
    echo "$(printf '%-40s' "$name") FAILED after its figures (exit $rc; see $log)"
    failed=$((failed + 1))
  fi
}

if [ ${#only[@]} -eq 0 ]; then
  for d in "$top"/bench/*/; do
    d=$(basename "$d")
    [ "$d" = report ] || [ "$d" = node_modules ] || only+=("$d")
  done
fi
for name in "${only[@]}"; do run_one "$name"; done

echo "bench: $held of $goals goals hold; $failed benchmarks failed or were not built; logs in $logs"
