#!/usr/bin/env bash
# Fuzzes the JSON parser for the given number of seconds (default 30).
#   components/json/fuzz/run.sh 60
exec "$(dirname "$0")/../../../scripts/fuzz-component.sh" json "${1:-30}" 4096
