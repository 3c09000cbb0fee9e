#!/usr/bin/env bash
# Fuzzes the Redis reply parser for the given number of seconds (default 30).
#   components/resp/fuzz/run.sh 60
exec "$(dirname "$0")/../../../scripts/fuzz-component.sh" resp "${1:-30}" 4096
