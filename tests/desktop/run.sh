#!/usr/bin/env bash
# The desktop lane: the built application (BUILD/app/velmorine) in its own X
# session — Xvfb, a session bus with the accessibility bus, openbox — driven
# by tests/desktop/lane.py. Needs the peers' variables (VELMORINE_PG_*).
#   tests/desktop/run.sh BUILD_DIR [LOG_DIR [SCRIPT]]
# SCRIPT (default lane.py) is run in the session as `SCRIPT BUILD_DIR LOG_DIR`;
# the benchmarks of the real window use it with the lane's modules.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?build folder}" && pwd)
logs=$(realpath -m "${2:-$build/desktop-lane}")
script=$(realpath "${3:-$here/lane.py}")
[ -x "$build/app/velmorine" ] || { echo "desktop: no $build/app/velmorine"; exit 1; }
# The lane's drivers run with it preloaded, so that no other user of the
# machine reaches them; without it they would be open to everyone.
[ -f "$build/platform/gtk/libvelmorine-driver-guard.so" ] || { echo "desktop: no driver guard in $build/platform/gtk"; exit 1; }
for tool in Xvfb openbox WebKitWebDriver dbus-run-session xdotool; do
  command -v "$tool" >/dev/null || { echo "desktop: $tool is not installed (scripts/install-deps.sh)"; exit 1; }
done
rm -rf "$logs"
mkdir -p "$logs"

# A display of its own: Xvfb prints the display number it took. Without key
# repeat (-r): xdotool holds each key for a few milliseconds, and on a loaded
# machine a hold that overran the server's repeat delay (660 ms) typed the key
# twice ("update orders  set").
Xvfb -displayfd 1 -screen 0 "${VELMORINE_LANE_SCREEN:-1600x1000}x24" -nolisten tcp -r > "$logs/display" 2> "$logs/xvfb.log" &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do [ -s "$logs/display" ] && break; sleep 0.1; done
[ -s "$logs/display" ] || { echo "desktop: Xvfb did not start"; cat "$logs/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n 1 "$logs/display")"

# The session: its own bus (GTK reaches the accessibility bus through it) and
# a window manager, as on a desktop; the lane runs inside it.
dbus-run-session -- bash -c '
  openbox --sm-disable --startup "touch $2/wm-ready" > "$2/openbox.log" 2>&1 &
  wm=$!
  for _ in $(seq 1 100); do [ -e "$2/wm-ready" ] && break; sleep 0.1; done
  [ -e "$2/wm-ready" ] || { echo "desktop: openbox did not start"; cat "$2/openbox.log"; exit 1; }
  /usr/bin/python3 -u "$4" "$3" "$2"
  status=$?
  kill $wm 2>/dev/null || true
  exit $status
' lane "$here" "$logs" "$build" "$script" 2> >(grep -v "dbus-daemon\[" >&2)
