#!/usr/bin/env bash
# scripts/install-desktop.sh into a scratch prefix (one with a blank in it):
# the executable, its drivers (under lib/velmorine/drivers, writable by their
# owner only), the desktop entry (valid by desktop-file-validate, Exec naming
# the installed executable) and the hicolor icons at their sizes land where
# the desktop looks; --uninstall takes them away again; a prefix the entry
# cannot name, or a build without its drivers, is refused before anything is
# written.
set -euo pipefail
top=$(cd "$(dirname "$0")/../../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/build/app"
printf '#!/bin/sh\n' > "$work/build/app/velmorine" && chmod +x "$work/build/app/velmorine"
drivers="sqlcipher libsql turso duckdb pglite libduckdb"
mkdir -p "$work/build/app/drivers"
for d in $drivers; do printf '%s' "$d" > "$work/build/app/drivers/$d.so"; done
mkdir -p "$work/build/app/web-extension"
printf 'module' > "$work/build/app/web-extension/velmorine-web-extension.so"
prefix="$work/the prefix"
fail() { echo "install-desktop test: $*"; exit 1; }

"$top/scripts/install-desktop.sh" --prefix "$prefix" --build "$work/build" >/dev/null
[ -x "$prefix/bin/velmorine" ] || fail "no executable"
lib="$prefix/lib/velmorine"
[ "$(stat -c %a "$lib" "$lib/drivers")" = "$(printf '755\n755')" ] || fail "driver folders: $(stat -c '%a %n' "$lib" "$lib/drivers")"
for d in $drivers; do
  [ "$(cat "$lib/drivers/$d.so")" = "$d" ] || fail "no driver $d"
  [ "$(stat -c %a "$lib/drivers/$d.so")" = 644 ] || fail "driver $d: $(stat -c %a "$lib/drivers/$d.so")"
done
[ "$(cat "$lib/web-extension/velmorine-web-extension.so")" = module ] || fail "no web process module"
entry="$prefix/share/applications/velmorine.desktop"
desktop-file-validate "$entry" || fail "the entry is not valid"
grep -qx "Exec=\"$prefix/bin/velmorine\" %F" "$entry" || fail "Exec: $(grep ^Exec= "$entry")"
grep -qx "Icon=velmorine" "$entry" || fail "Icon: $(grep ^Icon= "$entry")"
for size in 32 64 128 256; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/velmorine.png"
  [ -f "$png" ] || fail "no ${size}x${size} icon"
  # A PNG's width and height are the big-endian words at bytes 16 and 20.
  got=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4 "x" $7*256+$8}')
  [ "$got" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $got"
done
[ -f "$prefix/share/icons/hicolor/scalable/apps/velmorine.svg" ] || fail "no scalable icon"
# The window icon the executable embeds: 64 x 64 RGBA.
[ "$(stat -c %s "$top/app/assets/icons/64x64.rgba")" = 16384 ] || fail "the window icon is not 64 x 64 RGBA"

"$top/scripts/install-desktop.sh" --prefix "$prefix" --uninstall >/dev/null
left=$(find "$prefix" -type f ! -name '*.cache' | wc -l)  # the desktop database's own cache stays
[ "$left" = 0 ] || fail "$left files left after --uninstall"
[ ! -e "$lib" ] || fail "lib/velmorine left after --uninstall"

rm "$work/build/app/drivers/pglite.so"
if "$top/scripts/install-desktop.sh" --prefix "$work/lacking" --build "$work/build" 2>"$work/err"; then fail "a build without its drivers was installed"; fi
grep -q 'pglite.so is missing' "$work/err" || fail "refusal text: $(cat "$work/err")"
[ ! -e "$work/lacking" ] || fail "the refused prefix was written to"

if "$top/scripts/install-desktop.sh" --prefix "$work/a\$b" --build "$work/build" 2>"$work/err"; then fail "a prefix with \$ was taken"; fi
grep -q 'must not hold' "$work/err" || fail "refusal text: $(cat "$work/err")"
[ ! -e "$work/a\$b" ] || fail "the refused prefix was written to"
echo "install-desktop test: ok"
