#!/usr/bin/env bash
# Takes a screenshot of the Linux plug-in's editor (X11) as it opens in a host and writes it
# as a PNG file; the sibling of screenshot_editor.sh, which takes the Windows editor's.
# Usage: tools/screenshot_editor_x11.sh [OUTPUT.png] [PROGRAM] [SCALE]
#   OUTPUT.png  default docs/editor-linux.png; replaced only once the new picture is complete
#   PROGRAM     factory program 0 to 8 whose values the controls show (default 0)
#   SCALE       1 or 2, the scale the host asks the editor for (default 1)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
root=${VF_BUILD_ROOT:-$here/build}
output=${1:-$here/docs/editor-linux.png}
program=${2:-0}
scale=${3:-1}

fail() { echo "screenshot_editor_x11.sh: $*" >&2; exit 1; }
[[ $program =~ ^[0-8]$ ]] || fail "PROGRAM must be a number from 0 to 8, not '$program'"
[[ $scale =~ ^[12]$ ]] || fail "SCALE must be 1 or 2, not '$scale'"
[[ $output == *.png ]] || fail "OUTPUT must end in .png, not '$output'"
outdir=$(dirname "$output")
[ -d "$outdir" ] || mkdir -p "$outdir" 2>/dev/null || fail "cannot create the folder '$outdir'"
[ -w "$outdir" ] || fail "cannot write to the folder '$outdir'"

host=$root/linux/tests/vst2/vst_editor_test
[ -x "$host" ] || "$here/tools/build.sh" linux
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shoot() { "$host" "$root/linux/VelquardFuzz.so" --screenshot "$work/editor.ppm" "$program" "$scale"; }
if [ -n "${DISPLAY:-}" ]; then
  shoot || fail "the editor could not be captured"
else
  xvfb-run -a -s "-screen 0 1024x768x24" bash -c "$(declare -f shoot); host='$host' root='$root' work='$work' program='$program' scale='$scale'; shoot" \
    || fail "the editor could not be captured"
fi
python3 "$here/tools/ppm_to_png.py" "$work/editor.ppm" "$work/editor.png" || fail "the captured picture is malformed"
staged=$(mktemp "$outdir/.editor.XXXXXX.png")
cp "$work/editor.png" "$staged" && chmod 644 "$staged" && mv -f "$staged" "$output" || { rm -f "$staged"; fail "cannot write '$output'"; }
echo "editor screenshot (Linux): $output"
