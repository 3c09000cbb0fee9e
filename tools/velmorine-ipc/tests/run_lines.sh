#!/bin/sh
# Feeds requests.jsonl to velmorine-ipc in a fresh data directory and compares
# its output with expected.jsonl line by line; the runner must exit 0.
set -eu
exe=$1
dir=$(dirname "$0")
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
"$exe" --data-dir "$data" < "$dir/requests.jsonl" > "$data/out.jsonl"
diff -u "$dir/expected.jsonl" "$data/out.jsonl"
