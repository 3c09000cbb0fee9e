#!/usr/bin/env bash
# Compiler and linker launcher of the build-cost benchmark: runs the command
# it is given and appends one line to $VELMORINE_COST_LOG:
#   <kind> <user s> <sys s> <peak KiB> <output>
# The kind is "compile" or "link" (the first argument); the output is the
# file after -o, which names the unit.
kind=$1
shift
out=?
prev=
for a in "$@"; do
  [ "$prev" = -o ] && out=$a
  prev=$a
done
exec /usr/bin/time -a -o "$VELMORINE_COST_LOG" -f "$kind %U %S %M $out" "$@"
