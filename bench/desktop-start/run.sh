#!/usr/bin/env bash
# Desktop start-up: launch to the first rendered page and to the window shown,
# for the application and for a bare GTK 3 + WebKitGTK window (the floor),
# in one X session of their own (Xvfb with openbox).   run.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?build folder}" && pwd)
[ -x "$build/app/velmorine" ] || { echo "desktop-start: no $build/app/velmorine"; exit 1; }
work=$(mktemp -d /tmp/velmorine-desktop-start.XXXXXX)
trap 'kill $wm $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
wm= xvfb=

# shellcheck disable=SC2046
cc -O2 -o "$work/floor" "$here/floor.c" $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)

Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp > "$work/display" 2> "$work/xvfb.log" &
xvfb=$!
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display")"
openbox --sm-disable --startup "touch $work/wm-ready" > "$work/openbox.log" 2>&1 &
wm=$!
for _ in $(seq 1 100); do [ -e "$work/wm-ready" ] && break; sleep 0.1; done
# No accessibility bus here: the bridge would only wait for it.
export NO_AT_BRIDGE=1
/usr/bin/python3 -u "$here/measure.py" "$build/app/velmorine" "$work/floor" "$work" "${DESKTOP_START_RUNS:-5}"
