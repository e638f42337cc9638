#!/usr/bin/env bash
# A host someone else wrote: Qtractor's plug-in scanner reads "CLAP:<path>" lines on its
# standard input and answers one line per plug-in found,
#   CLAP|<name>|<audio ins>:<outs>|<midi ins>:<outs>|<params in>:<out>|<flags>|<path>|<index>|<id hash>
# It must list the plug-in with two audio inputs and outputs, no MIDI and eleven parameters
# (the ten and the quality mode), also when asked twice in one run with a missing file in
# between.
# Usage: qtractor_scan_test.sh PLUGIN.clap   (exit 77, skipped, without Qtractor)
set -euo pipefail
plugin=$1
scanner=""
if command -v dpkg >/dev/null 2>&1 && dpkg -s qtractor >/dev/null 2>&1; then
  scanner=$(dpkg -L qtractor | grep '/qtractor_plugin_scan$' | head -n 1 || true)
fi
if [ -z "$scanner" ] || [ ! -x "$scanner" ]; then
  echo "qtractor_scan_test: qtractor_plugin_scan not installed, skipped"
  exit 77
fi

output=$(printf 'CLAP:%s\nCLAP:%s.missing\nCLAP:%s\n' "$plugin" "$plugin" "$plugin" |
  timeout 60 "$scanner" 2>/dev/null)
echo "$output"
expected="CLAP|Velquard Fuzz|2:2|0:0|11:0|"  # eleven parameters: the ten and the quality mode
lines=$(printf '%s\n' "$output" | grep -c '^CLAP|' || true)
matching=$(printf '%s\n' "$output" | grep -cF -- "$expected" || true)
if [ "$lines" -ne 2 ] || [ "$matching" -ne 2 ]; then
  echo "qtractor_scan_test: expected two lines starting '$expected', got $lines line(s), $matching matching" >&2
  exit 1
fi
if ! printf '%s\n' "$output" | grep -q "|[^|]*GUI[^|]*|$plugin|0|"; then
  echo "qtractor_scan_test: the editor (GUI) or the path is missing" >&2
  exit 1
fi
echo "qtractor_scan_test: passed"
