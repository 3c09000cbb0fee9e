#!/usr/bin/env bash
# The web process memory of the application's windows in WebKitGTK (the built
# application under Xvfb, driven as the desktop lane drives it), against a
# bare WebKitGTK window showing a static page in the same run: an idle
# database window, one 1,000,000-row result shown and closed, and 20 such
# open-close cycles. Needs the PostgreSQL peer's VELMORINE_PG_*.
#   bench/page-memory/run.sh BUILD_DIR [LOG_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?build folder}" && pwd)
work=$(mktemp -d /tmp/velmorine-page-memory-XXXXXX)
trap 'rm -rf "$work"' EXIT
# shellcheck disable=SC2046  # pkg-config's flags are words
cc -O2 -o "$work/bare" "$here/bare.c" $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)
export PAGE_MEMORY_BARE="$work/bare"
"$here/../../tests/desktop/run.sh" "$build" "${2:-$build/page-memory}" "$here/measure.py"
