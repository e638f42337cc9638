#!/usr/bin/env bash
# The VST 3 bundle in Ardour 7, run headless: Ardour's scanner indexes the bundle,
# ardour7-lua builds a session on the dummy backend (one stereo track, the plug-in before
# the fader), the test signal goes in as the track's region, ardour7-export bounces the
# master bus to 32-bit float, and that must match velquard-render through the VST 2.x
# library on the same signal: once with the defaults against program 0, once with the
# factory program "X-Bass" chosen as Ardour's preset against program 6.
#
# usage: ardour_render_test.sh BUNDLE VELQUARD_RENDER WORK_DIR RENDER_HELPER
# (RENDER_HELPER is ardour_render.py, the file work shared with the LV2 plug-in's test:
# the signal, the region, the comparison. WORK_DIR is emptied first, and removed when the
# test passes; after a failure it keeps the sessions and logs.)
#
# Without Ardour's tools (Debian package ardour) the test says it was skipped and exits 0.
# Ardour keeps its configuration and plug-in cache under WORK_DIR/home, not in $HOME.
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: $0 BUNDLE VELQUARD_RENDER WORK_DIR RENDER_HELPER" >&2
  exit 2
fi

name="ardour VST3 render test"
for tool in ardour7-lua ardour7-export; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$name: skipped: $tool is not installed (Debian package ardour)"
    exit 0
  fi
done
scanner=$(dpkg -L ardour 2>/dev/null | grep '/ardour-vst3-scanner$' | head -n 1 || true)
if [ -z "$scanner" ] || [ ! -x "$scanner" ]; then
  echo "$name: skipped: ardour-vst3-scanner is not installed"
  exit 0
fi

here=$(cd "$(dirname "$0")" && pwd)
bundle=$(realpath "$1")
render=$(realpath "$2")
work=$(realpath -m "$3")
helper=$(realpath "$4")
started=$SECONDS

fail() {
  echo "$name: FAILED: $*" >&2
  exit 1
}

[ -d "$bundle/Contents" ] || fail "$bundle is not a VST3 bundle"
[ -x "$render" ] || fail "$render is not executable"
rm -rf "$work"
mkdir -p "$work/home/.vst3"
ln -s "$bundle" "$work/home/.vst3/"

# Ardour's tools with a private home (whose .vst3 folder holds only our bundle), no display.
ardour() {
  env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
    XDG_CACHE_HOME="$work/home/.cache" XDG_DATA_HOME="$work/home/.local/share" \
    timeout -k 10 120 "$@"
}

# Ardour 7.3 now and then corrupts its heap in export or while closing a session and aborts,
# whatever the session holds. A run that ends by a signal is made again from scratch, twice
# at most; any other failure counts.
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
  ardour ardour7-lua "$here/ardour_render.lua" "$1" "$(basename "$1")" "Velquard Fuzz" "$frames" "$2"
}

export_session() {  # DIR OUTPUT
  rm -f "$2"
  ardour ardour7-export -b float -o "$2" "$1" "$(basename "$1")" || return $?
  [ -s "$2" ] || { echo "error: no export written"; return 1; }
}

# Ardour finds VST 3 plug-ins through its scanner's cache.
ardour env LD_LIBRARY_PATH="$(dirname "$scanner")" "$scanner" -f -q "$work/home/.vst3/$(basename "$bundle")" \
  >"$work/scan.log" 2>&1 || fail "ardour-vst3-scanner failed (see $work/scan.log)"

python3 "$helper" signal "$work"
frames=$(python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); import ardour_render; print(ardour_render.FRAMES)' \
  "$(dirname "$helper")")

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
  python3 "$helper" add-region "$session/$tag.ardour" in-L.wav in-R.wav "$length" \
    || fail "$label: could not add the region to $session/$tag.ardour"

  attempt "$work/$tag-export.log" "ardour7-export ($label)" export_session "$session" "$work/$tag-ardour.wav"
  "$render" --program "$program" "$work/in.wav" "$work/$tag-velquard.wav" \
    || fail "$label: velquard-render failed"

  verdict=$(python3 "$helper" compare "$work/$tag-ardour.wav" "$work/$tag-velquard.wav" 2>&1) \
    || fail "$label (program $program): Ardour's render differs from velquard-render's: $verdict"
  results+=("$label/program $program: $verdict")
done

rm -rf "$work"
summary=$(IFS=';'; echo "${results[*]}")
echo "$name: passed: Ardour renders the VST 3 bundle as velquard-render does" \
  "(${summary//;/; }), $((SECONDS - started)) s"
