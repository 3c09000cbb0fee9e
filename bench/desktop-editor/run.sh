#!/usr/bin/env bash
# Typing into the query editor and opening a table in the real window (the
# built application under Xvfb, driven by WebKitGTK's WebDriver as the desktop
# lane drives it), against a PostgreSQL catalog with thousands of functions:
#   key to painted character at 30 keys a second with the completion list on,
#   against the same keys typed into a bare text field of the same window;
#   a table's click to its first rows drawn, against psql running its page;
#   the commands a committed cell edit sends afterwards.
# Needs the PostgreSQL peer's VELMORINE_PG_* (tests/peers/start-all.sh).
# Two cores, as the goals are set: taskset -c 0,1 bench/desktop-editor/run.sh BUILD
#   bench/desktop-editor/run.sh BUILD_DIR [LOG_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?build folder}" && pwd)
exec "$here/../../tests/desktop/run.sh" "$build" "${2:-$build/desktop-editor}" "$here/measure.py"
