#!/bin/sh
# The committed page table must be what the generator prints now.
#   check.sh <velmorine-kind-table> <committed kind-table.ts>
generator=$1
committed=$2
if [ ! -f "$committed" ]; then
  echo "skipped: $committed does not exist yet in this tree (the pages' side commits it)"
  exit 77
fi
fresh=$(mktemp)
trap 'rm -f "$fresh"' EXIT
"$generator" > "$fresh" || { echo "the generator failed"; exit 1; }
if cmp -s "$fresh" "$committed"; then
  echo "kind-table.ts is current"
  exit 0
fi
echo "web/src/features/kinds/kind-table.ts differs from the back end's table of kinds; refresh it with"
echo "  build/tools/kind-table/velmorine-kind-table > web/src/features/kinds/kind-table.ts"
diff -u "$committed" "$fresh"
exit 1
