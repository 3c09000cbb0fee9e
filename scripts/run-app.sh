#!/usr/bin/env bash
# Starts the desktop application from a build folder (under Xvfb when no display is set).
set -euo pipefail
build=${1:-build}
exe="$build/app/velmorine"
if [ ! -x "$exe" ]; then
  echo "run-app: $exe is not built yet" >&2
  exit 1
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a "$exe" "${@:2}"
fi
exec "$exe" "${@:2}"
