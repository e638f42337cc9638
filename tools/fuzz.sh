#!/usr/bin/env bash
# Builds the libFuzzer targets (configuration "fuzz": clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time, starting from a copy of its
# committed seed corpus so that the repository's corpora stay as they are.
# Usage: tools/fuzz.sh [SECONDS [TARGET...]]     default 60, every target
#   The VST 2.x target (vst2) runs SECONDS, each of the others (state, text, clap, vst3,
#   lv2) half of it: the test command's 60 make about 3.5 minutes in all. The long run:
#   tools/fuzz.sh 1800 (1800 s for vst2, 900 s for each other), or one target alone,
#   e.g. tools/fuzz.sh 1800 clap.
# A finding is written to $VF_BUILD_ROOT/fuzz/artifacts/TARGET-* and makes the script fail
# (after the other targets have run); replay it with the target's binary, named in the
# failure message, and VF_FUZZ_TRACE=1 to see the calls it decodes to.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
root=${VF_BUILD_ROOT:-$here/build}
seconds=${1:-60}
if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "fuzz.sh: SECONDS must be a positive whole number, not '$seconds'" >&2
  exit 2
fi
shift || true

# name, binary under the build folder, seed corpus, share of SECONDS (1 whole, 2 half)
targets=(
  "vst2  tests/vst2/fuzz/velquard_fuzz       tests/vst2/fuzz/corpus       1"
  "state tests/core/fuzz/velquard_state_fuzz tests/core/fuzz/corpus/state 2"
  "text  tests/core/fuzz/velquard_text_fuzz  tests/core/fuzz/corpus/text  2"
  "clap  tests/clap/fuzz/velquard_clap_fuzz  tests/clap/fuzz/corpus       2"
  "vst3  tests/vst3/fuzz/velquard_vst3_fuzz  tests/vst3/fuzz/corpus       2"
  "lv2   tests/lv2/fuzz/velquard_lv2_fuzz    tests/lv2/fuzz/corpus        2"
)
chosen=("$@")
for name in "${chosen[@]}"; do
  printf '%s\n' "${targets[@]}" | grep -q "^$name " || {
    echo "fuzz.sh: unknown target '$name' (vst2, state, text, clap, vst3, lv2)" >&2
    exit 2
  }
done

"$here/tools/build.sh" fuzz

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts=$root/fuzz/artifacts
logs=$root/fuzz/logs
mkdir -p "$artifacts" "$logs"

# One target from a copy of its corpus; false on a finding.
run_target() {
  local name=$1 binary=$root/fuzz/$2 corpus=$here/$3 time=$4
  local log=$logs/$name.log status=0
  cp -r "$corpus" "$work/$name"
  echo "fuzz: $name for ${time} s (log: $log)" >&2
  UBSAN_OPTIONS=print_stacktrace=1 "$binary" \
    -max_total_time="$time" -max_len=8192 -timeout=60 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$name-" "$work/$name" >"$log" 2>&1 || status=$?
  if [ $status -ne 0 ]; then
    grep -v -E '^#[0-9]+\s+(NEW|REDUCE|pulse|INITED)' "$log" | tail -n 60 >&2
    echo "fuzz: $name FAILED (exit $status); reproducer in $artifacts/, replay: $binary ARTIFACT" >&2
    return 1
  fi
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "fuzz: $name clean, $runs executions in ${time} s, corpus grew to $(ls "$work/$name" | wc -l) inputs" >&2
}

failed=0
for entry in "${targets[@]}"; do
  read -r name binary corpus share <<<"$entry"
  if [ ${#chosen[@]} -gt 0 ] && ! printf '%s\n' "${chosen[@]}" | grep -qx "$name"; then
    continue
  fi
  time=$((seconds / share))
  [ "$time" -gt 0 ] || time=1
  run_target "$name" "$binary" "$corpus" "$time" || failed=1
done
[ $failed -eq 0 ] || { echo "fuzz: FAILED" >&2; exit 1; }
