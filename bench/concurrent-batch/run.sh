#!/usr/bin/env bash
# A batch insert of 10,000 rows (100 statements) into a loopback rqlite
# stand-in that answers every request after 20 ms, against the same 100
# statements sent one after another, each once the previous one answered:
# both through one velmorine-ipc process, over the same HTTP client.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
exec python3 "$(dirname "$0")/batch.py" "$build/tools/velmorine-ipc/velmorine-ipc"
