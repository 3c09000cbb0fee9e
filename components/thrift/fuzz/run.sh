#!/usr/bin/env bash
# Fuzzes the Thrift binary protocol reader for the given number of seconds (default 30).
#   components/thrift/fuzz/run.sh 60
exec "$(dirname "$0")/../../../scripts/fuzz-component.sh" thrift "${1:-30}" 4096
