#!/usr/bin/env bash
# Fuzzes the decoders of PostgreSQL server input for the given number of seconds (default 30).
#   components/pgsq/fuzz/run.sh 60
exec "$(dirname "$0")/../../../scripts/fuzz-component.sh" pgsq "${1:-30}" 4096
