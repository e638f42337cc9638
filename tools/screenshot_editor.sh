#!/usr/bin/env bash
# Takes a screenshot of the plug-in's editor as it opens in a host (the 32-bit DLL under
# Wine) and writes it as a PNG file.
# Usage: tools/screenshot_editor.sh [OUTPUT.png] [PROGRAM] [SCALE]
#   OUTPUT.png  default docs/editor.png; replaced only once the new picture is complete
#   PROGRAM     factory program 0 to 8 whose values the controls show (default 0)
#   SCALE       1 or 2, the scale the host asks the editor for (default 1)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
root=${VF_BUILD_ROOT:-$here/build}
output=${1:-$here/docs/editor.png}
program=${2:-0}
scale=${3:-1}

fail() { echo "screenshot_editor.sh: $*" >&2; exit 1; }
[[ $program =~ ^[0-8]$ ]] || fail "PROGRAM must be a number from 0 to 8, not '$program'"
[[ $scale =~ ^[12]$ ]] || fail "SCALE must be 1 or 2, not '$scale'"
[[ $output == *.png ]] || fail "OUTPUT must end in .png, not '$output'"
outdir=$(dirname "$output")
[ -d "$outdir" ] || mkdir -p "$outdir" 2>/dev/null || fail "cannot create the folder '$outdir'"
[ -w "$outdir" ] || fail "cannot write to the folder '$outdir'"

dll=$root/win32/VelquardFuzz.dll
[ -f "$dll" ] || "$here/tools/build.sh" win32
mkdir -p "$root/screenshot"
exe=$root/screenshot/screenshot_editor.exe
if [ ! -f "$exe" ] || [ "$here/tools/screenshot_editor.cpp" -nt "$exe" ]; then
  i686-w64-mingw32-g++ -std=c++17 -O2 -Wall -Wextra -static -I"$here" -o "$exe" \
    "$here/tools/screenshot_editor.cpp" -luser32 -lgdi32
fi

work=$(mktemp -d "$root/screenshot/shot.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$here/tools/wine-run.sh" "$exe" "$dll" "$work/editor.ppm" "$program" "$scale" 2>/dev/null \
  || fail "the editor could not be captured"

python3 "$here/tools/ppm_to_png.py" "$work/editor.ppm" "$work/editor.png" || fail "the captured picture is malformed"
staged=$(mktemp "$outdir/.editor.XXXXXX.png")
cp "$work/editor.png" "$staged" && chmod 644 "$staged" && mv -f "$staged" "$output" || { rm -f "$staged"; fail "cannot write '$output'"; }
echo "editor screenshot: $output"
