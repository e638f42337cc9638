#!/usr/bin/env bash
# Sets up the machine, builds every configuration and runs every test: native, sanitizer
# and (under Wine with a private Xvfb) the Windows DLLs.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
root=${VF_BUILD_ROOT:-$here/build}
"$here/tools/setup.sh"
"$here/tools/build.sh"
"$here/tools/build.sh" tsan

# One private X server for every test with windows: the X11 editor's (native) and the
# Windows tests (Wine needs one even for windowless work).
xvfb_display=:$((90 + RANDOM % 100))
Xvfb "$xvfb_display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
export DISPLAY=$xvfb_display
sleep 1

status=0
for c in linux asan; do
  echo "test: $c" >&2
  ctest --test-dir "$root/$c" --output-on-failure -j "$(nproc)" || status=1
done

# ThreadSanitizer over the tests that run the plug-ins on several threads; any report fails.
echo "test: tsan" >&2
ctest --test-dir "$root/tsan" --output-on-failure || status=1

for c in win32 win64; do
  echo "test: $c (Wine)" >&2
  ctest --test-dir "$root/$c" --output-on-failure || status=1
done

# The Linux editor (X11) against the Windows editor (Wine), opened with the same programs at
# scale 1 and 2.
echo "test: X11 editor against the Windows editor" >&2
shots=$(mktemp -d)
for scale in 1 2; do
  for program in 0 4; do
    { "$here/tools/screenshot_editor.sh" "$shots/windows.png" "$program" "$scale" >/dev/null &&
      "$here/tools/screenshot_editor_x11.sh" "$shots/linux.png" "$program" "$scale" >/dev/null &&
      python3 "$here/tests/editor/compare_editors.py" "$shots/windows.png" "$shots/linux.png"; } || status=1
  done
done
rm -rf "$shots"

# The installation paths and the packages (built from the builds above).
echo "test: install and packages" >&2
{ cmake --build "$root/linux" --target package -- --no-print-directory >/dev/null &&
  cmake --build "$root/linux" --target package_windows -- --no-print-directory >/dev/null &&
  "$here/tests/package/package_test.sh" "$root"; } || status=1

# A real third-party host: LMMS renders through the 32-bit DLL (under the same X server).
echo "test: LMMS hosting the win32 plug-in" >&2
"$here/tests/vst2/lmms/lmms_render_test.sh" "$root/win32/VelquardFuzz.dll" "$root/linux/velquard-render" \
  "$root/lmms" || status=1

# A short run of every fuzz target: a minute of the VST 2.x hostile host, half a minute of
# each other (the long run: tools/fuzz.sh 1800).
echo "test: fuzz" >&2
"$here/tools/fuzz.sh" 60 || status=1
exit $status
