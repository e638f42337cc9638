#!/usr/bin/env bash
# Sets up the machine, builds every configuration and runs every test: native, sanitizer
# and (under Wine with a private Xvfb) the Windows DLLs.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
root=${VF_BUILD_ROOT:-$here/build}
"$here/tools/setup.sh"
"$here/tools/build.sh"

status=0
for c in linux asan; do
  echo "test: $c" >&2
  ctest --test-dir "$root/$c" --output-on-failure -j "$(nproc)" || status=1
done

# One X server for all Windows tests; Wine needs one even for windowless work.
xvfb_display=:$((90 + RANDOM % 100))
Xvfb "$xvfb_display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
export DISPLAY=$xvfb_display
sleep 1
for c in win32 win64; do
  echo "test: $c (Wine)" >&2
  ctest --test-dir "$root/$c" --output-on-failure || status=1
done

# A real third-party host: LMMS renders through the 32-bit DLL (under the same X server).
echo "test: LMMS hosting the win32 plug-in" >&2
"$here/tests/lmms/lmms_render_test.sh" "$root/win32/VelquardFuzz.dll" "$root/linux/velquard-render" \
  "$root/lmms" || status=1

# A minute of the hostile-host fuzz target (the long run: tools/fuzz.sh 1800).
echo "test: fuzz" >&2
"$here/tools/fuzz.sh" 60 || status=1
exit $status
