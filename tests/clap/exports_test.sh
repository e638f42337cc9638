#!/usr/bin/env bash
# The CLAP library exports exactly one symbol, clap_entry, and it is data (a host reads it as
# a record; calling it would crash), not code.
# Usage: exports_test.sh NM OBJDUMP PLUGIN.clap   (the toolchain's own: mingw-w64's for the DLL)
set -euo pipefail
nm_tool=$1
objdump_tool=$2
plugin=$3
if [[ $plugin == *.clap ]] && head -c 4 "$plugin" | grep -q $'\x7fELF'; then
  exported=$("$nm_tool" -D --defined-only "$plugin" | awk '{print $2, $3}')
else
  # A DLL: the export table's names, and the symbol's section from the symbol table.
  exported=$("$nm_tool" "$plugin" | awk '$3 == "clap_entry" {print $2, $3}')
  names=$("$objdump_tool" -p "$plugin" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -cE '^[[:space:]]*\[ *[0-9]+\]' || true)
  if [ "$names" -ne 1 ]; then
    echo "exports_test: the DLL exports $names names" >&2
    exit 1
  fi
fi
echo "$exported"
case "$exported" in
  "D clap_entry" | "R clap_entry" | "d clap_entry" | "r clap_entry") echo "exports_test: passed" ;;
  *) echo "exports_test: expected clap_entry alone, as data" >&2; exit 1 ;;
esac
