#!/usr/bin/env bash
# Loads the 32-bit Windows plug-in into a real third-party host, LMMS 1.2 (its
# RemoteVstPlugin server runs the DLL under Wine), renders a short sound through it from
# the command line, and checks that the result is the plug-in's sound for the program: the
# same input rendered by velquard-render through the Linux build.
#
# LMMS exits 0 even when the plug-in fails to load (it renders the dry input) or crashes
# (silence from that block on), so only the rendered audio decides.
#
# Usage: lmms_render_test.sh WIN32_DLL RENDERER WORKDIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

fail() {
  echo "lmms render test: FAIL: $*" >&2
  exit 1
}

[ $# -eq 3 ] || { echo "usage: $0 WIN32_DLL RENDERER WORKDIR" >&2; exit 2; }
[ -f "$1" ] || fail "no plug-in DLL at $1 (build win32 first)"
[ -x "$2" ] || fail "no renderer at $2 (build linux first)"
dll=$(realpath "$1")
renderer=$(realpath "$2")
work=$3

# The project (project.mmp.in; LMMS hangs on XML comments in a project, so the notes are
# here): 120 bpm in 4/4, so 96 ticks per second; one sample track at volume 100 and pan 0,
# which the mixer passes unchanged; its effect chain holds the plug-in with wet 1, so the
# chain's output is the plug-in's alone, with no dry signal mixed in.

# Programs rendered: "Blackout" (Normal bands, right channel delayed and inverted) and
# "Plastic Fuzz" (chained bands).
programs=(4 2)
seconds=1.5
# Both renders run the same code at 44100 Hz in 256-frame blocks; what may differ between
# the two builds (32-bit mingw against 64-bit gcc, two maths libraries) is bounded by the
# tolerance between builds that the sound tests measure and check: toleranceFor(44100) in
# tests/support/golden_render.h, 2e-3 of full scale. (Measured here so far: no difference at all.)
tolerance=2e-3
# A render takes a few seconds; a hang (Wine without an X server, a dialog) ends here.
lmms_timeout=60

# What this needs, and where it comes from when missing.
command -v lmms >/dev/null || fail "lmms is not installed (tools/setup.sh installs lmms:i386)"
vst_server=/usr/lib/i386-linux-gnu/lmms/RemoteVstPlugin
[ -x "$vst_server" ] && [ -f /usr/lib/i386-linux-gnu/lmms/libvsteffect.so ] ||
  fail "this LMMS has no VST support: only the i386 build has it (lmms:i386 with lmms-vst-server:i386)"
command -v wine >/dev/null || fail "wine is not installed"
command -v python3 >/dev/null || fail "python3 is not installed"
if [ -z "${DISPLAY:-}" ]; then
  command -v xvfb-run >/dev/null || fail "no X display and no xvfb-run: LMMS's Wine server needs an X server"
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

mkdir -p "$work/home"
work=$(realpath "$work")
export HOME=$work/home  # LMMS keeps its configuration there
export WINEPREFIX=$work/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES=mscoree,mshtml=
root_option=()
[ "$(id -u)" -ne 0 ] || root_option=(--allowroot)

# A prefix of its own with Wine's crash dialog off: a crashing plug-in must end the
# server, not leave LMMS waiting behind an invisible dialog.
if [ ! -f "$WINEPREFIX/.vf-ready" ]; then
  rm -rf "$WINEPREFIX"
  timeout 90 wineboot --init >/dev/null 2>&1 || true
  wineserver -w || true
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 ||
    fail "could not switch off Wine's crash dialog in $WINEPREFIX"
  wineserver -w || true
  touch "$WINEPREFIX/.vf-ready"
fi
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

input=$work/input.wav
frames=$(python3 "$here/float_wav.py" make-input "$input" "$seconds")
input_frames=$(( frames + 256 + (256 - frames % 256) % 256 ))
clip_ticks=$(( (input_frames * 96 + 44099) / 44100 ))  # 96 ticks per second at 120 bpm

for program in "${programs[@]}"; do
  project=$work/program$program.mmp
  rendered=$work/lmms-program$program.wav
  reference=$work/reference-program$program.wav
  log=$work/lmms-program$program.log
  sed -e "s|@PLUGIN@|$dll|g" -e "s|@INPUT@|$input|g" -e "s|@PROGRAM@|$program|g" \
    -e "s|@CLIP_TICKS@|$clip_ticks|g" "$here/project.mmp.in" >"$project"
  rm -f "$rendered" "$reference"

  status=0
  timeout "$lmms_timeout" lmms "${root_option[@]}" render "$project" \
    --float --format wav --samplerate 44100 --oversampling 1 --interpolation linear \
    --output "$rendered" >"$log" 2>&1 || status=$?
  [ $status -ne 124 ] || fail "program $program: LMMS did not finish within $lmms_timeout s (log: $log)"
  [ $status -eq 0 ] || fail "program $program: LMMS exited with status $status (log: $log)"
  [ -s "$rendered" ] || fail "program $program: LMMS wrote no output (log: $log)"
  grep -q "unique ID: QvRn" "$log" ||
    echo "lmms render test: note: LMMS did not report the plug-in's unique ID (log: $log)" >&2

  "$renderer" --program "$program" --block 256 "$input" "$reference" >/dev/null ||
    fail "program $program: the reference render failed"
  python3 "$here/float_wav.py" compare "$rendered" "$reference" "$input" "$frames" "$tolerance" ||
    fail "program $program (log: $log)"
done
echo "lmms render test: passed (programs ${programs[*]})"
