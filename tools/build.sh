#!/usr/bin/env bash
# Configures and builds every configuration from this one source tree:
#   linux  native x86-64 plug-in, tests, benchmarks, tools
#   asan   native tests with AddressSanitizer and UndefinedBehaviorSanitizer
#   tsan   the plug-ins and the tests that run them on several threads, with ThreadSanitizer
#   win32  32-bit Windows DLL and its Wine tests (mingw-w64)
#   win64  64-bit Windows DLL and its Wine tests
#   fuzz   the libFuzzer targets only (clang, sanitizers; run them with tools/fuzz.sh)
# Usage: tools/build.sh [CONFIG...]   (default: linux asan win32 win64; VF_BUILD_ROOT moves build/)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
root=${VF_BUILD_ROOT:-$here/build}
jobs=${VF_JOBS:-$(nproc)}
configs=("$@")
[ ${#configs[@]} -gt 0 ] || configs=(linux asan win32 win64)

# Configured every time (quick when nothing changed), so that targets added since a build
# folder was made are known to it.
configure() {
  local name=$1
  shift
  cmake -S "$here" -B "$root/$name" "$@" >/dev/null
}

for c in "${configs[@]}"; do
  case $c in
    linux) configure linux -DCMAKE_BUILD_TYPE=Release ;;
    asan) configure asan -DCMAKE_BUILD_TYPE=Debug -DVF_SANITIZE=ON -DVF_BENCH=OFF ;;
    tsan) configure tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVF_TSAN=ON -DVF_BENCH=OFF -DVF_X11_EDITOR=OFF ;;
    win32) configure win32 -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-i686.cmake" ;;
    win64) configure win64 -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-x86_64.cmake" ;;
    fuzz) configure fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
            -DVF_FUZZ=ON -DVF_TESTS=OFF -DVF_BENCH=OFF -DVF_X11_EDITOR=OFF ;;
    *) echo "build.sh: unknown configuration '$c' (linux, asan, tsan, win32, win64, fuzz)" >&2; exit 2 ;;
  esac
  echo "build: $c" >&2
  target=()
  [ "$c" != fuzz ] || target=(--target fuzz_targets)
  [ "$c" != tsan ] || target=(--target threaded_tests clap_host_test vst3_host_test)
  cmake --build "$root/$c" "${target[@]}" -j "$jobs" -- --no-print-directory >/dev/null
done
