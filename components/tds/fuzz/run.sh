#!/usr/bin/env bash
# Fuzzes the TDS token stream decoder for the given number of seconds (default 30).
#   components/tds/fuzz/run.sh 60
exec "$(dirname "$0")/../../../scripts/fuzz-component.sh" tds "${1:-30}" 16384
