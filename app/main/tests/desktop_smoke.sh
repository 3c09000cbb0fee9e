#!/usr/bin/env bash
# Starts the real desktop executable under Xvfb from a scratch folder, checks
# that the connections window appears and that its page reaches get_theme
# over the app:// bridge, then hands a database path over from a second
# launch, which must exit 0. Leaves a screenshot in <work>/screen.png.
set -euo pipefail
exe=$1
work=$2
rm -rf "$work"
mkdir -p "$work/bin/.velmorine" "$work/run"
chmod 700 "$work/run"
cp "$exe" "$work/bin/velmorine"
printf dark > "$work/bin/.velmorine/.theme"

cat > "$work/inner.sh" <<'INNER'
set -euo pipefail
work=$1
export XDG_RUNTIME_DIR="$work/run"
VELMORINE_SMOKE_PROBE="$work" "$work/bin/velmorine" > "$work/first.log" 2>&1 &
first=$!
trap 'kill $first 2>/dev/null || true' EXIT
for _ in $(seq 1 200); do
  [ -s "$work/theme.json" ] && break
  kill -0 $first 2>/dev/null || { echo "first instance died"; cat "$work/first.log"; exit 1; }
  sleep 0.3
done
theme=$(cat "$work/theme.json" 2>/dev/null || true)
[ "$theme" = '"dark"' ] || { echo "get_theme answered: $theme"; cat "$work/first.log"; exit 1; }
keyless=$(cat "$work/keyless.txt" 2>/dev/null || true)
[ "$keyless" = "403" ] || { echo "a request without the invoke key got: $keyless"; exit 1; }
xwininfo -root -tree | grep -q '"Velmorine"' || { echo "no connections window"; exit 1; }
before=$(xwininfo -root -tree | grep -c 'Velmorine\|hand-over.db' || true)

( cd "$work" && timeout 20 "$work/bin/velmorine" hand-over.db ) > "$work/second.log" 2>&1 || {
  echo "second launch failed: $?"; cat "$work/second.log"; exit 1; }
for _ in $(seq 1 50); do
  after=$(xwininfo -root -tree | grep -c 'Velmorine\|hand-over.db' || true)
  [ "$after" -gt "$before" ] && break
  sleep 0.2
done
[ "$after" -gt "$before" ] || { echo "no database window after the hand-over"; cat "$work/first.log"; exit 1; }
kill -0 $first || { echo "first instance died"; exit 1; }
echo "desktop smoke: ok (theme $theme, windows $before -> $after)"
INNER
xvfb-run -a -s "-screen 0 1280x800x24" bash "$work/inner.sh" "$work"
[ -s "$work/screen.png" ] || { echo "no screenshot"; exit 1; }
