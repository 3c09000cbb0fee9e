#!/usr/bin/env bash
# Short fuzz runs of every decoder of outside input that has a
# components/*/fuzz/run.sh: one clang build of all their targets in one
# folder (VELMORINE_FUZZ_BUILD, default build-fuzz), then each run for the
# given seconds (default 20), one after another. One line per run; a failed
# run prints the end of its output. Each run's whole output is kept in
# VELMORINE_FUZZ_LOGS (default: the build folder) as fuzz-NAME.log. The last
# line is "fuzz: N passed, N failed".
#   scripts/fuzz-all.sh [SECONDS]
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
export VELMORINE_FUZZ_BUILD="${VELMORINE_FUZZ_BUILD:-$top/build-fuzz}"
mkdir -p "$VELMORINE_FUZZ_BUILD"
logs="${VELMORINE_FUZZ_LOGS:-$VELMORINE_FUZZ_BUILD}"
names=()
targets=()
for run in "$top"/components/*/fuzz/run.sh; do
  [ -x "$run" ] || continue
  name=$(basename "$(dirname "$(dirname "$run")")")
  names+=("$name")
  targets+=("velmorine_${name//-/_}_fuzz")
done
passed=0
failed=0
if ! "$top/scripts/fuzz-build.sh" "${targets[@]}" >"$logs/fuzz-build.log" 2>&1; then
  awk '/^FAILED: /{show=1} show{print}' "$logs/fuzz-build.log" | head -n 200
  tail -n 20 "$logs/fuzz-build.log"
  echo "fuzz: 0 passed, ${#names[@]} failed (the fuzz build failed)"
  exit 1
fi
for name in "${names[@]}"; do
  log="$logs/fuzz-$name.log"
  if VELMORINE_FUZZ_BUILT=1 "$top/components/$name/fuzz/run.sh" "$seconds" >"$log" 2>&1; then
    echo "fuzz run: $name: $(grep -E '^Done [0-9]+ runs' "$log" | tail -n 1)"
    passed=$((passed + 1))
  else
    echo "fuzz run: $name FAILED"
    tail -n 60 "$log"
    failed=$((failed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
