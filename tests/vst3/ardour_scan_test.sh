#!/usr/bin/env bash
# A host someone else wrote: Ardour's VST 3 scanner loads the bundle in its own process and
# indexes it. It must find one effect with the class id, name, vendor, category, version
# and interface release the factory reports, two audio inputs and outputs, nothing else.
# Usage: ardour_scan_test.sh BUNDLE.vst3   (exit 77, skipped, without Ardour's scanner)
set -euo pipefail
bundle=$1
scanner=""
if command -v dpkg >/dev/null 2>&1; then
  for package in $(dpkg -l 'ardour*' 2>/dev/null | awk '/^ii/ {print $2}'); do
    scanner=$(dpkg -L "$package" | grep '/ardour-vst3-scanner$' | head -n 1 || true)
    [ -n "$scanner" ] && break
  done
fi
if [ -z "$scanner" ] || [ ! -x "$scanner" ]; then
  echo "ardour_scan_test: ardour-vst3-scanner not installed, skipped"
  exit 77
fi

# The scanner writes its cache under the home folder: a fresh one, thrown away afterwards.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
output=$(HOME=$home XDG_CACHE_HOME=$home/.cache LD_LIBRARY_PATH=$(dirname "$scanner") \
  timeout 120 "$scanner" -f -v "$bundle" 2>&1)
echo "$output"
expected='<VST3Info uid="F64054F8A5D949F385596941E6234BFC" name="Velquard Fuzz" vendor="Velquard Software" category="Fx|Distortion" version="'
counts='n_inputs="2" n_outputs="2" n_aux_inputs="0" n_aux_outputs="0" n_midi_inputs="0" n_midi_outputs="0"'
count=$(printf '%s\n' "$output" | grep -c '<VST3Info ' || true)
if [ "$count" -ne 1 ]; then
  echo "ardour_scan_test: expected one plug-in, found $count" >&2
  exit 1
fi
line=$(printf '%s\n' "$output" | grep '<VST3Info ')
for part in "$expected" 'sdk-version="VST 3.7.14"' "$counts"; do
  if [[ $line != *"$part"* ]]; then
    echo "ardour_scan_test: missing '$part'" >&2
    exit 1
  fi
done
echo "ardour_scan_test: passed"
