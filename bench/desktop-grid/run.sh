#!/usr/bin/env bash
# Run to the first rows of a 1,000,000-row result in the real window (the
# built application under Xvfb, driven by WebKitGTK's WebDriver as the desktop
# lane drives it), against psql fetching the same query in the same run.
# Needs the PostgreSQL peer's VELMORINE_PG_* (tests/peers/start-all.sh).
#   bench/desktop-grid/run.sh BUILD_DIR [LOG_DIR]
# Screenshots and the application's log land in LOG_DIR (default BUILD/desktop-grid).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?build folder}" && pwd)
exec "$here/../../tests/desktop/run.sh" "$build" "${2:-$build/desktop-grid}" "$here/measure.py"
