#!/usr/bin/env bash
# Installs what building and testing need on a Debian 12 machine. Idempotent: it checks
# each package first and stays quiet when everything is already there.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  wine wine64 wine32:i386
  xvfb xauth x11-apps
  libsndfile1-dev sndfile-programs sox libsox-fmt-base
  clang libclang-rt-14-dev
  lmms:i386 lmms-vst-server:i386
  python3
  lv2-dev lilv-utils sordi serdi
  libx11-dev libxtst-dev libxres-dev
  dpkg-dev lintian
  ardour jalv jackd2 xdotool
  qtractor
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "setup: installing ${missing[*]}" >&2
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
