#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's own prefix (build/wineprefix), which it
# creates on first use. Used as CMake's cross-compiling emulator, so ctest runs the Windows
# tests through it. Without a display it starts a private Xvfb for the call.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX=${VF_WINEPREFIX:-$here/build/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

mkdir -p "$(dirname "$WINEPREFIX")"
(
  flock 9
  if [ ! -f "$WINEPREFIX/.vf-ready" ]; then
    wineboot --init >/dev/null 2>&1 || true
    wineserver -w || true
    # No window manager: unmanaged windows avoid Wine's wait on hide and destroy.
    # No crash dialog: a crash must end the process, not wait behind an invisible window.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    wineserver -w || true
    touch "$WINEPREFIX/.vf-ready"
  fi
) 9>"$WINEPREFIX.lock"

exec wine "$@"
