#!/usr/bin/env bash
# Fuzzes the Korvanta reply reader for the given number of seconds (default 30).
#   components/korvanta/fuzz/run.sh 60
exec "$(dirname "$0")/../../../scripts/fuzz-component.sh" korvanta "${1:-30}" 4096
