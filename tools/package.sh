#!/usr/bin/env bash
# Builds the packages from the Linux and the two Windows builds and lists what they hold:
# the Debian package (CPack, from `cmake --install` of the Linux build) and the zip of the
# Windows DLLs, both in build/linux/packages.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
root=${VF_BUILD_ROOT:-$here/build}
"$here/tools/build.sh" linux win32 win64
cmake --build "$root/linux" --target package -- --no-print-directory >/dev/null
cmake --build "$root/linux" --target package_windows -- --no-print-directory >/dev/null

packages=$root/linux/packages
version=$("$root/linux/velquard-render" --version | awk '{print $2}')
deb=$packages/velquard-fuzz_${version}_amd64.deb
zip=$packages/VelquardFuzz-${version}-windows.zip
echo
echo "Packages:"
echo "  $deb"
dpkg-deb --field "$deb" Package Version Architecture Depends | sed 's/^/    /'
dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print "    " $NF}'
echo "  $zip"
python3 -m zipfile -l "$zip" | awk 'NR > 1 {print "    " $1}'
