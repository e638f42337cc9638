#!/usr/bin/env bash
# The Linux plug-ins carry their own C++ runtime and show a host nothing but their entry
# points: no libstdc++ or libgcc_s among the libraries they need, and exactly the named
# symbols exported.
# Usage: plugin_binaries_test.sh FILE=SYMBOL[,SYMBOL...] ...
set -euo pipefail
status=0
for spec in "$@"; do
  file=${spec%%=*}
  expected=$(tr ',' '\n' <<<"${spec#*=}" | sort | tr '\n' ' ')
  name=$(basename "$file")
  needed=$(readelf -d "$file" | awk '/\(NEEDED\)/{gsub(/[\[\]]/, "", $5); print $5}' | tr '\n' ' ')
  if grep -qE 'libstdc\+\+|libgcc_s' <<<"$needed"; then
    echo "plugin binaries: $name needs the shared C++ runtime: $needed" >&2
    status=1
  fi
  exported=$(nm -D --defined-only "$file" | awk '{print $3}' | sort | tr '\n' ' ')
  if [ "$exported" != "$expected" ]; then
    echo "plugin binaries: $name exports '$exported', expected '$expected'" >&2
    status=1
  fi
  echo "$name: needs $needed; exports $exported"
done
[ $status -eq 0 ] && echo "plugin binaries: passed"
exit $status
