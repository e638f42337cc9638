#!/usr/bin/env bash
# Builds the libFuzzer target (configuration "fuzz": clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it for a bounded time, starting from a copy of the
# committed seed corpus so that the repository's corpus stays as it is.
# Usage: tools/fuzz.sh [SECONDS]      default 60; the long run is: tools/fuzz.sh 1800
# A finding is written to $VF_BUILD_ROOT/fuzz/artifacts/ and makes the script fail; replay
# it with: $VF_BUILD_ROOT/fuzz/tests/vst2/fuzz/velquard_fuzz ARTIFACT
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
root=${VF_BUILD_ROOT:-$here/build}
seconds=${1:-60}
if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "fuzz.sh: SECONDS must be a positive whole number, not '$seconds'" >&2
  exit 2
fi

"$here/tools/build.sh" fuzz

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$here/tests/vst2/fuzz/corpus" "$work/corpus"
artifacts=$root/fuzz/artifacts
mkdir -p "$artifacts"
log=$root/fuzz/last-run.log

echo "fuzz: running ${seconds} s (log: $log)" >&2
status=0
UBSAN_OPTIONS=print_stacktrace=1 "$root/fuzz/tests/vst2/fuzz/velquard_fuzz" \
  -max_total_time="$seconds" -max_len=8192 -timeout=60 -print_final_stats=1 \
  -artifact_prefix="$artifacts/" "$work/corpus" >"$log" 2>&1 || status=$?

if [ $status -ne 0 ]; then
  grep -v -E '^#[0-9]+\s+(NEW|REDUCE|pulse|INITED)' "$log" | tail -n 60 >&2
  echo "fuzz: FAILED (exit $status); reproducer in $artifacts/" >&2
  exit 1
fi
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
corpus=$(ls "$work/corpus" | wc -l)
echo "fuzz: clean, $runs executions in ${seconds} s, corpus grew to $corpus inputs" >&2
