#!/usr/bin/env bash
# A plug-in build in Ardour 7, run headless: ardour7-lua builds a session on the dummy
# backend (one stereo track, the plug-in before the fader), the test signal goes in as the
# track's region, ardour7-export bounces the master bus to 32-bit float, and that must match
# velquard-render through the VST 2.x library on the same signal: once with the plug-in's
# defaults against program 0, once with the preset "X-Bass" loaded by Ardour against
# program 6.
#
# usage: ardour_render_test.sh lv2|vst3 PLUGIN_DIR VELQUARD_RENDER WORK_DIR
# (PLUGIN_DIR holds VelquardFuzz.lv2, and becomes LV2_PATH, or VelquardFuzz.vst3, which
# goes into the private home's .vst3 folder, where Ardour looks; Ardour's own scanner,
# ardour-vst3-scanner, indexes it first, as Ardour's GUI has it do, and the class id it
# reports is what the session asks for. WORK_DIR is emptied first, and removed when the
# test passes; after a failure it keeps the sessions and logs.)
#
# Without Ardour's tools (Debian package ardour) the test says it was skipped and exits 0.
# Ardour keeps its configuration and plug-in cache under WORK_DIR/home, not in $HOME.
set -euo pipefail

format=${1:-}
case "$format:$#" in
  lv2:4 | vst3:4) ;;
  *)
    echo "usage: $0 lv2|vst3 PLUGIN_DIR VELQUARD_RENDER WORK_DIR" >&2
    exit 2
    ;;
esac

name="ardour render test"
for tool in ardour7-lua ardour7-export; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$name: skipped: $tool is not installed (Debian package ardour)"
    exit 0
  fi
done

here=$(cd "$(dirname "$0")" && pwd)
plugin_dir=$(realpath "$2")     # lilv and Ardour want absolute search paths
render=$(realpath "$3")
work=$(realpath -m "$4")
started=$SECONDS

fail() {
  echo "$name: FAILED: $*" >&2
  exit 1
}

[ -x "$render" ] || fail "$render is not executable"
rm -rf "$work"
mkdir -p "$work/home"

# Ardour's tools with a private home, no display, and only our bundle where they look.
ardour() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u VST3_PATH HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
    XDG_CACHE_HOME="$work/home/.cache" XDG_DATA_HOME="$work/home/.local/share" LV2_PATH="$plugin_dir" \
    timeout -k 10 120 "$@"
}

if [ "$format" = lv2 ]; then
  [ -f "$plugin_dir/VelquardFuzz.lv2/manifest.ttl" ] || fail "no VelquardFuzz.lv2 in $plugin_dir"
  kind=LV2
  uri="urn:velquard:fuzz"
else
  [ -d "$plugin_dir/VelquardFuzz.vst3" ] || fail "no VelquardFuzz.vst3 in $plugin_dir"
  scanner=/usr/lib/ardour7/ardour-vst3-scanner
  [ -x "$scanner" ] || fail "$scanner is missing"
  mkdir -p "$work/home/.vst3"
  ln -s "$plugin_dir/VelquardFuzz.vst3" "$work/home/.vst3/"
  ardour env LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -f -v "$work/home/.vst3/VelquardFuzz.vst3" \
    >"$work/scan.log" 2>&1 || fail "Ardour's VST 3 scanner failed (see $work/scan.log)"
  kind=VST3
  uri=$(sed -n 's/.*<VST3Info uid="\([0-9A-F]*\)".*/\1/p' "$work/scan.log" | head -n1)
  [ -n "$uri" ] || fail "Ardour's VST 3 scanner listed nothing (see $work/scan.log)"
fi

# Ardour 7.3 now and then corrupts its heap in export or while closing a session and
# aborts, with or without this plug-in in the session (a few runs in a hundred here). A run
# that ends by a signal is made again from scratch, twice at most; any other failure counts.
# usage: attempt LOG WHAT FUNCTION ARGS...
attempt() {
  local log=$1 what=$2 try rc
  shift 2
  for try in 1 2 3; do
    rc=0
    "$@" >"$log" 2>&1 || rc=$?
    if [ "$rc" -eq 0 ]; then
      return 0
    elif [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
      fail "$what timed out (see $log)"
    elif [ "$rc" -lt 128 ]; then
      fail "$what exited with $rc: $(grep -a -m1 '^error: ' "$log" || tail -n1 "$log") (see $log)"
    fi
    echo "$name: note: $what ended by signal $((rc - 128)) on try $try; running it again" >&2
    cp "$log" "$log.$try"
  done
  fail "$what ended by a signal three times (see $log.*)"
}

build_session() {  # DIR PRESET
  rm -rf "$1"
  ardour ardour7-lua "$here/ardour_render.lua" "$1" "$(basename "$1")" "$kind" "$uri" "$frames" "$2"
}

export_session() {  # DIR OUTPUT
  rm -f "$2"
  ardour ardour7-export -b float -o "$2" "$1" "$(basename "$1")" || return $?
  [ -s "$2" ] || { echo "error: no export written"; return 1; }
}

python3 "$here/ardour_render.py" signal "$work"
frames=$(python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); import ardour_render; print(ardour_render.FRAMES)' "$here")

results=()
for case in "defaults:0:" "X-Bass:6:X-Bass"; do
  IFS=: read -r label program preset <<<"$case"
  tag=${label,,}
  session="$work/$tag"

  attempt "$work/$tag-session.log" "ardour7-lua ($label)" build_session "$session" "$preset"
  length=$(sed -n "s/^timeline $frames \(a[0-9]*\)\$/\1/p" "$work/$tag-session.log")
  [ -n "$length" ] || fail "$label: ardour_render.lua did not report the timeline (see $work/$tag-session.log)"

  audio=("$session"/interchange/*/audiofiles)
  [ ${#audio[@]} -eq 1 ] && [ -d "${audio[0]}" ] || fail "$label: no audio folder in $session"
  cp "$work/in-L.wav" "$work/in-R.wav" "${audio[0]}/"
  python3 "$here/ardour_render.py" add-region "$session/$tag.ardour" in-L.wav in-R.wav "$length" \
    || fail "$label: could not add the region to $session/$tag.ardour"

  attempt "$work/$tag-export.log" "ardour7-export ($label)" export_session "$session" "$work/$tag-ardour.wav"
  "$render" --program "$program" "$work/in.wav" "$work/$tag-velquard.wav" \
    || fail "$label: velquard-render failed"

  verdict=$(python3 "$here/ardour_render.py" compare "$work/$tag-ardour.wav" "$work/$tag-velquard.wav" 2>&1) \
    || fail "$label (program $program): Ardour's render differs from velquard-render's: $verdict"
  results+=("$label/program $program: $verdict")
done

version=$(ardour ardour7-lua --version 2>/dev/null | sed -n 's/.* version \([0-9][0-9.]*\).*/\1/p' | head -n1)
rm -rf "$work"
summary=$(IFS=';'; echo "${results[*]}")
echo "$name: passed: Ardour ${version:-7} renders the $kind plug-in as velquard-render does" \
  "(${summary//;/; }), no offset, unity gain, $((SECONDS - started)) s"
