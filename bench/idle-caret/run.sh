#!/usr/bin/env bash
# What a focused SQL editor costs while nothing else happens: the built
# application under Xvfb with openbox (driven as the desktop lane drives it),
# a database window maximized on a 1600x1000 screen with a Query tab's editor
# focused, against the same window with nothing focused. Needs no peer (the
# window is a SQLite file's, opened from the command line).
#   bench/idle-caret/run.sh BUILD_DIR [LOG_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?build folder}" && pwd)
export VELMORINE_LANE_SCREEN=1600x1000
exec "$here/../../tests/desktop/run.sh" "$build" "${2:-$build/idle-caret}" "$here/measure.py"
