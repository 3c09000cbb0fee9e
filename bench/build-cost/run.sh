#!/usr/bin/env bash
# What a cold `make run` costs: configures and builds the `velmorine` target
# in a scratch copy of the source (as a fresh clone has it: no build folder, no
# built pages) with the compiler cache off, and reports the CPU seconds
# (user + sys, which the machine's other load barely changes, unlike wall
# time) and the peak memory of one compiler process, against the goal.
#
#   bench/build-cost/run.sh [ignored build dir]
#
# VELMORINE_BUILD_COST_ALL=1 then builds everything else in the same folder
# too and reports the whole tree's cost (it takes several times longer).
# VELMORINE_BUILD_COST_JOBS=N sets the job count (default: every core).
# VELMORINE_BUILD_COST_KEEP=1 keeps the scratch folder (its cost.log has one
# line per compile and link: kind, user s, sys s, peak KiB, output).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
jobs=${VELMORINE_BUILD_COST_JOBS:-$(nproc)}   # the job count changes the CPU seconds: parallel compiles slow each other
app_goal=1500      # CPU seconds of configure + build of the application
all_goal=4500      # CPU seconds of configure + build of everything
memory_goal=1536   # MiB, the largest single compiler process

scratch=$(mktemp -d /tmp/velmorine-build-cost-XXXXXX)
[ "${VELMORINE_BUILD_COST_KEEP:-}" = 1 ] || trap 'rm -rf "$scratch"' EXIT
src=$scratch/src
build=$scratch/build
mkdir -p "$src"

# The files git knows of, as they are in the work tree; the installed npm trees
# are linked, not copied (installing them is not part of the build).
(cd "$top" && git ls-files -z --cached --others --exclude-standard) |
  (cd "$top" && while IFS= read -r -d '' f; do [ -f "$f" ] && printf '%s\0' "$f"; done) |
  (cd "$top" && tar --null -T - -cf -) | tar -xf - -C "$src"
for nm in $(cd "$top" && find . -name node_modules -type d -prune -not -path '*/node_modules/*/node_modules'); do
  [ -e "$src/$nm" ] || { mkdir -p "$(dirname "$src/$nm")"; ln -s "$top/$nm" "$src/$nm"; }
done
rm -rf "$src/web/dist"

export CCACHE_DISABLE=1
export VELMORINE_COST_LOG=$scratch/cost.log
: >"$VELMORINE_COST_LOG"
launch="$here/measure.sh;compile"
link="$here/measure.sh;link"

/usr/bin/time -o "$scratch/configure.time" -f '%U %S %M' \
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_C_COMPILER_LAUNCHER=$launch" "-DCMAKE_CXX_COMPILER_LAUNCHER=$launch" \
  "-DCMAKE_C_LINKER_LAUNCHER=$link" "-DCMAKE_CXX_LINKER_LAUNCHER=$link" >"$scratch/configure.log" 2>&1 ||
  { cat "$scratch/configure.log"; exit 1; }

build_step() { # name, target...
  local name=$1
  shift
  local before
  before=$(wc -l <"$VELMORINE_COST_LOG")
  /usr/bin/time -o "$scratch/$name.time" -f '%e %U %S %M' \
    cmake --build "$build" -j "$jobs" "$@" >"$scratch/$name.log" 2>&1 ||
    { tail -40 "$scratch/$name.log"; exit 1; }
  tail -n +"$((before + 1))" "$VELMORINE_COST_LOG" | grep -E '^(compile|link) ' >"$scratch/$name.units" || true
}

# Prints the stages of one build: configure (if given), pages, SQLite, C++
# units, links, in CPU seconds, and the heaviest units.
stages() { # name, configure cpu
  local name=$1 conf=$2
  read -r wall user sys _ <"$scratch/$name.time"
  awk -v wall="$wall" -v user="$user" -v sys="$sys" -v conf="$conf" -v name="$name" '
    { cpu = $2 + $3
      if ($1 == "link") { links += cpu; nl++ }
      else if ($5 ~ /sqlite3\.c\.o$/) { sqlite += cpu; ns++ }
      else { units += cpu; nu++ }
      if ($4 > peak) { peak = $4; peakunit = $5 } }
    END {
      other = user + sys - links - sqlite - units
      printf "%s: wall %.0f s (shared machine: not comparable), CPU %.0f s (user %.0f + sys %.0f)\n", name, wall, user + sys, user, sys
      if (conf != "") printf "  configure        %7.1f CPU s\n", conf
      printf "  pages and steps  %7.1f CPU s (npm build, asset embedding, ninja)\n", other
      printf "  SQLite           %7.1f CPU s (%d units)\n", sqlite, ns
      printf "  C++ units        %7.1f CPU s (%d units)\n", units, nu
      printf "  links            %7.1f CPU s (%d)\n", links, nl
      printf "  peak compiler memory %.0f MiB (%s)\n", peak / 1024, peakunit }' "$scratch/$name.units"
  echo "  heaviest units (CPU s, MiB):"
  awk '{ printf "    %7.1f %6.0f  %s\n", $2 + $3, $4 / 1024, $5 }' "$scratch/$name.units" | sort -rn | head -12
}

read -r cu cs _ <"$scratch/configure.time"
conf_cpu=$(awk -v u="$cu" -v s="$cs" 'BEGIN { printf "%.1f", u + s }')
build_step app --target velmorine
stages app "$conf_cpu"
read -r _ au as _ <"$scratch/app.time"
app_cpu=$(awk -v c="$conf_cpu" -v u="$au" -v s="$as" 'BEGIN { printf "%.1f", c + u + s }')
peak=$(awk '$4 > p { p = $4 } END { printf "%.0f", p / 1024 }' "$scratch/app.units")
echo "bench-result: app-cold-cpu $app_cpu <= $app_goal s"
echo "bench-result: app-peak-compiler-memory $peak <= $memory_goal MiB"

if [ "${VELMORINE_BUILD_COST_ALL:-}" = 1 ]; then
  build_step rest --target all velmorine_benchmarks
  stages rest ""
  read -r _ ru rs _ <"$scratch/rest.time"
  all_cpu=$(awk -v a="$app_cpu" -v u="$ru" -v s="$rs" 'BEGIN { printf "%.1f", a + u + s }')
  echo "bench-result: all-cold-cpu $all_cpu <= $all_goal s"
fi
[ "${VELMORINE_BUILD_COST_KEEP:-}" = 1 ] && echo "kept $scratch"
exit 0
