#!/usr/bin/env bash
# Fuzzes the SQL text utilities for the given number of seconds (default 30).
#   components/sql-text/fuzz/run.sh 60
exec "$(dirname "$0")/../../../scripts/fuzz-component.sh" sql-text "${1:-30}" 2048
