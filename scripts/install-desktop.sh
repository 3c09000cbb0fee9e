#!/usr/bin/env bash
# Installs the desktop application the freedesktop way, so the desktop's
# launcher lists "Velmorine" with its icon:
#   <prefix>/bin/velmorine                                   the executable (pages embedded)
#   <prefix>/lib/velmorine/web-extension/velmorine-web-extension.so
#                                                            what its web processes load (large replies)
#   <prefix>/lib/velmorine/drivers/*.so                      the native engine drivers it ships with
#   <prefix>/share/applications/velmorine.desktop            the desktop entry
#   <prefix>/share/icons/hicolor/<size>/apps/velmorine.png   32, 64, 128 and 256 pixels
#   <prefix>/share/icons/hicolor/scalable/apps/velmorine.svg
#
#   scripts/install-desktop.sh [--prefix DIR] [--build DIR] [--uninstall]
#
# The prefix defaults to ~/.local (no root needed; the desktop reads
# ~/.local/share); use --prefix /usr/local for every user. The executable and
# its drivers are taken from <build>/app/velmorine and <build>/app/drivers
# (build them with `make run` or `cmake --build build --target velmorine`).
# An installed Velmorine keeps each user's data in that user's own
# ${XDG_DATA_HOME:-~/.local/share}/velmorine/.velmorine. DESTDIR is honoured
# for staging.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
prefix="${HOME}/.local"
build="$top/build"
uninstall=0
while (($#)); do
  case "$1" in
    --prefix) prefix=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --uninstall) uninstall=1; shift ;;
    -h|--help) sed -n '2,19p' "$0"; exit 0 ;;
    *) echo "install-desktop: unknown argument: $1" >&2; exit 2 ;;
  esac
done
case "$prefix" in /*) ;; *) echo "install-desktop: the prefix must be an absolute path: $prefix" >&2; exit 2 ;; esac
# Exec names the installed executable: quoted when the prefix holds blanks;
# characters the desktop entry would need escaped twice are refused instead.
exec_path="$prefix/bin/velmorine"
case "$exec_path" in
  *[\"\`\$\\%]*) echo "install-desktop: the prefix must not hold \" \` \$ \\ or %: $prefix" >&2; exit 2 ;;
esac
quoted="$exec_path"
case "$exec_path" in *[!A-Za-z0-9/._+-]*) quoted="\"$exec_path\"" ;; esac

root="${DESTDIR:-}$prefix"
icons="$root/share/icons/hicolor"
sizes=("32x32:32x32.png" "64x64:64x64.png" "128x128:128x128.png" "256x256:128x128@2x.png")
# The drivers the build lays beside its executable (drivers/CMakeLists.txt).
drivers=(sqlcipher libsql turso duckdb pglite libduckdb)
libdir="$root/lib/velmorine"

refresh_caches() {
  # Only for a live install: a staged tree gets its caches from its package.
  [ -n "${DESTDIR:-}" ] && return 0
  if command -v gtk-update-icon-cache >/dev/null && [ -f "$icons/index.theme" ]; then
    gtk-update-icon-cache -q -t "$icons" || true
  fi
  if command -v update-desktop-database >/dev/null; then update-desktop-database -q "$root/share/applications" || true; fi
}

if ((uninstall)); then
  rm -f "$root/bin/velmorine" "$root/share/applications/velmorine.desktop" "$icons/scalable/apps/velmorine.svg"
  rm -rf "$root/lib/velmorine/web-extension"
  for d in "${drivers[@]}"; do rm -f "$libdir/drivers/$d.so"; done
  rmdir "$libdir/drivers" "$libdir" 2>/dev/null || true
  for s in "${sizes[@]}"; do rm -f "$icons/${s%%:*}/apps/velmorine.png"; done
  refresh_caches
  echo "install-desktop: removed Velmorine from $root"
  exit 0
fi

exe="$build/app/velmorine"
if [ ! -x "$exe" ]; then
  echo "install-desktop: $exe is missing; build it first: cmake --build $build --target velmorine" >&2
  exit 1
fi

for d in "${drivers[@]}"; do
  if [ ! -f "$build/app/drivers/$d.so" ]; then
    echo "install-desktop: $build/app/drivers/$d.so is missing; build it first: cmake --build $build --target velmorine" >&2
    exit 1
  fi
done

install -D -m 0755 "$exe" "$root/bin/velmorine"
install -D -m 0644 "$build/app/web-extension/velmorine-web-extension.so" \
  "$root/lib/velmorine/web-extension/velmorine-web-extension.so"
# The drivers' folders and files are writable by their owner only: the driver
# manager refuses a folder or file that others may change (the prefix's own
# lib folder is left as it is). install removes a file it replaces before
# writing the new one, so a running Velmorine keeps the driver it loaded.
mkdir -p "$libdir/drivers"
chmod 0755 "$libdir" "$libdir/drivers"
for d in "${drivers[@]}"; do
  install -m 0644 "$build/app/drivers/$d.so" "$libdir/drivers/$d.so"
done
for s in "${sizes[@]}"; do
  install -D -m 0644 "$top/app/assets/icons/${s#*:}" "$icons/${s%%:*}/apps/velmorine.png"
done
install -D -m 0644 "$top/web/src/assets/icon.svg" "$icons/scalable/apps/velmorine.svg"
mkdir -p "$root/share/applications"
while IFS= read -r line; do
  case "$line" in
    Exec=*) printf 'Exec=%s %%F\n' "$quoted" ;;
    TryExec=*) printf 'TryExec=%s\n' "$exec_path" ;;
    *) printf '%s\n' "$line" ;;
  esac
done < "$top/app/assets/velmorine.desktop" > "$root/share/applications/velmorine.desktop"
chmod 0644 "$root/share/applications/velmorine.desktop"
refresh_caches
echo "install-desktop: installed Velmorine into $root"
