#!/usr/bin/env bash
# Starts the real desktop executable under Xvfb from a scratch folder.
# First run: the connections window must open with the geometry stored in
# .window-state; the window is then moved and resized from outside (as a
# window manager would), the page closes it, and the application must exit
# having saved the new geometry. Second run: the window comes back with that
# geometry, its page reaches get_theme over the app:// bridge and reads raw
# bytes unchanged, a request without the invoke key is refused, and a second
# launch with a database path hands over and exits 0. Leaves a screenshot in <work>/screen.png,
# and one of the handed-over file's database window (the workspace) in <work>/workspace.png.
# With velmorine-ipc as third argument, the second run's connections window
# shows connections stored through it before the start (the filled manager).
set -euo pipefail
exe=$1
work=$2
ipc=${3:-}
rm -rf "$work"
mkdir -p "$work/bin/.velmorine" "$work/run"
chmod 700 "$work/run"
cp "$exe" "$work/bin/velmorine"
printf dark > "$work/bin/.velmorine/.theme"
# .window-state: u16 label length, label, then u32 width, height, x, y (little endian).
python3 - "$work/bin/.velmorine/.window-state" <<'PY'
import struct, sys
label = b"connections"
open(sys.argv[1], "wb").write(struct.pack("<H", len(label)) + label + struct.pack("<IIii", 800, 520, 120, 90))
PY

cat > "$work/inner.sh" <<'INNER'
set -euo pipefail
trap 'echo "desktop smoke: stopped at line $LINENO of inner.sh: $BASH_COMMAND"' ERR
work=$1
ipc=${2:-}
export XDG_RUNTIME_DIR="$work/run"

# Starts the first instance and waits until its page has answered get_theme.
start_first() {
  rm -f "$work/theme.json" "$work/keyless.txt" "$work/bytes.txt" "$work/close-connections"
  VELMORINE_SMOKE_PROBE="$work" "$work/bin/velmorine" > "$work/$1.log" 2>&1 &
  first=$!
  for _ in $(seq 1 200); do
    [ -s "$work/theme.json" ] && return 0
    kill -0 $first 2>/dev/null || { echo "$1: the instance died"; cat "$work/$1.log"; exit 1; }
    sleep 0.3
  done
  echo "$1: the page never answered"; cat "$work/$1.log"; exit 1
}

# "WIDTHxHEIGHT+X+Y" of the connections window as the X server sees it.
geometry() {
  local info
  info=$(xwininfo -name Velmorine)
  local x y w h
  x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
  y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
  w=$(awk '/^ *Width:/ {print $2}' <<<"$info")
  h=$(awk '/^ *Height:/ {print $2}' <<<"$info")
  echo "${w}x${h}+${x}+${y}"
}

expect_geometry() {
  local got=""
  for _ in $(seq 1 50); do
    got=$(geometry)
    [ "$got" = "$1" ] && return 0
    sleep 0.1
  done
  echo "$2: the connections window is $got, expected $1"; exit 1
}

# --- first run: restore, change from outside, save on close ---
start_first geometry-run
expect_geometry "800x520+120+90" "stored geometry"
window=$(xwininfo -name Velmorine | awk '/Window id:/ {print $4}')
# The window carries the icon embedded in the executable (64 x 64 pixels).
# Read whole: a reader that stops early (head) would end xprop with SIGPIPE,
# and pipefail would then end this script without a word.
icon=$(xprop -id "$window" _NET_WM_ICON)
icon=${icon:0:300}
case "$icon" in
  *"64 x 64"*|*"= 64, 64,"*) ;;
  *) echo "the connections window has no 64 x 64 icon: $icon"; exit 1 ;;
esac
xdotool windowsize "$window" 840 560 windowmove "$window" 200 150
expect_geometry "840x560+200+150" "after the move"
sleep 0.5  # let the toolkit take in the configure events
touch "$work/close-connections"
for _ in $(seq 1 100); do kill -0 $first 2>/dev/null || break; sleep 0.1; done
if kill -0 $first 2>/dev/null; then echo "closing the last window did not end the application"; kill $first; exit 1; fi
wait $first || { echo "the application exited with $?"; cat "$work/geometry-run.log"; exit 1; }
saved=$(python3 - "$work/bin/.velmorine/.window-state" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
at, out = 0, {}
while len(data) - at >= 2:
    (n,) = struct.unpack_from("<H", data, at); at += 2
    label = data[at:at + n].decode(); at += n
    w, h, x, y = struct.unpack_from("<IIii", data, at); at += 16
    out[label] = f"{w}x{h}+{x}+{y}"
print(out.get("connections", "none"))
PY
)
[ "$saved" = "840x560+200+150" ] || { echo "saved geometry: $saved"; exit 1; }

# --- second run: geometry back, bridge, hand-over ---
if [ -n "$ipc" ]; then
  pg='{"host":null,"port":null,"user":"postgres","password":"","database":"shop","readonly":false,"initial":null,"tls":{"mode":"Preferred","config":{"cert":null,"key":null,"ca":null}},"proxy":null}'
  {
    echo '{"cmd":"create_connection","args":{"name":"Shop (production)","config":{"type":"PostgreSQL","options":'"$pg"'}}}'
    echo '{"cmd":"create_connection","args":{"name":"Notes","config":{"type":"SQLite","options":{"path":"/tmp/notes.db","readonly":false,"initial":null}}}}'
    echo '{"cmd":"create_connection","args":{"name":"Session cache","config":{"type":"Redis","options":{"host":null,"port":null,"username":null,"password":null,"readonly":false,"tls":{"enabled":false,"insecure":false,"config":{"cert":null,"key":null,"ca":null}},"proxy":null}}}}'
  } | "$ipc" --data-dir "$work/bin/.velmorine" > "$work/seed.out"
  [ "$(grep -c '"ok"' "$work/seed.out")" = 3 ] || { echo "seeding the connections failed"; cat "$work/seed.out"; exit 1; }
fi
start_first main-run
trap 'kill $first 2>/dev/null || true' EXIT
expect_geometry "840x560+200+150" "after the restart"
theme=$(cat "$work/theme.json")
[ "$theme" = '"dark"' ] || { echo "get_theme answered: $theme"; cat "$work/main-run.log"; exit 1; }
keyless=$(cat "$work/keyless.txt" 2>/dev/null || true)
[ "$keyless" = "403" ] || { echo "a request without the invoke key got: $keyless"; exit 1; }
bytes=$(cat "$work/bytes.txt" 2>/dev/null || true)
[ "$bytes" = '"0,255,65"' ] || { echo "a bytes reply reached the page as: $bytes"; exit 1; }
before=$(xwininfo -root -tree | grep -c 'Velmorine\|hand-over.db' || true)
# The handed-over file holds a few tables, so its window's workspace has something to list.
python3 - "$work/hand-over.db" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.executescript("CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT); CREATE TABLE orders (id INTEGER PRIMARY KEY, customer INTEGER);"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) INSERT INTO orders SELECT i, i % 3 FROM n;"
                 "CREATE TABLE order_items (id INTEGER PRIMARY KEY); CREATE VIEW big_orders AS SELECT * FROM orders;")
db.close()
PY

( cd "$work" && timeout 20 "$work/bin/velmorine" hand-over.db ) > "$work/second.log" 2>&1 || {
  echo "second launch failed: $?"; cat "$work/second.log"; exit 1; }
for _ in $(seq 1 50); do
  after=$(xwininfo -root -tree | grep -c 'Velmorine\|hand-over.db' || true)
  [ "$after" -gt "$before" ] && break
  sleep 0.2
done
[ "$after" -gt "$before" ] || { echo "no database window after the hand-over"; cat "$work/main-run.log"; exit 1; }
sleep 3  # let the database window connect and list its tables
/usr/bin/python3 - "$work/workspace.png" <<'PY'
import sys
import gi
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk
root = Gdk.get_default_root_window()
Gdk.pixbuf_get_from_window(root, 0, 0, root.get_width(), root.get_height()).savev(sys.argv[1], "png", [], [])
PY
# A click on a table opens its tab with its rows: one more screenshot of that.
xdotool mousemove 56 246 click 1
sleep 2
/usr/bin/python3 - "$work/table-tab.png" <<'PY'
import sys
import gi
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk
root = Gdk.get_default_root_window()
Gdk.pixbuf_get_from_window(root, 0, 0, root.get_width(), root.get_height()).savev(sys.argv[1], "png", [], [])
PY
kill -0 $first || { echo "first instance died"; exit 1; }
echo "desktop smoke: ok (theme $theme, geometry $saved kept across a restart, windows $before -> $after)"
INNER
xvfb-run -a -s "-screen 0 1280x800x24" bash "$work/inner.sh" "$work" "$ipc"
[ -s "$work/screen.png" ] || { echo "no screenshot"; exit 1; }
[ -s "$work/workspace.png" ] || { echo "no screenshot of the workspace"; exit 1; }
