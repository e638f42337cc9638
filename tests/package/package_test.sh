#!/usr/bin/env bash
# The installation paths and the packages, checked as a user and a host would meet them:
#  - `cmake --install` into a temporary prefix: the files land where stated, lilv finds the
#    plug-in and its UI there, and the installed renderer loads the installed VST 2.x
#    plug-in through its entry point;
#  - tools/install.sh into a temporary HOME, and --uninstall leaving the HOME as it was;
#  - the Debian package: its layout, lintian without errors, and (as root) dpkg -i, lilv
#    finding the plug-in system-wide, the renderer running, dpkg -r removing it all;
#  - the Windows zip: both DLLs, each exporting both entry points, each of its architecture,
#    the 64-bit CLAP plug-in exporting clap_entry and the 64-bit VST 3 bundle's binary
#    exporting GetPluginFactory.
# usage: package_test.sh BUILD_ROOT (holding linux/ with its packages/)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
root=$(cd "${1:?usage: package_test.sh BUILD_ROOT}" && pwd)
linux=$root/linux
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
expect_files() {  # LABEL DIR EXPECTED-LIST-FILE
  (cd "$2" && find . -type f | sed 's|^\./||' | sort) >"$work/actual"
  diff -u "$3" "$work/actual" >"$work/diff" || { fail "$1: files differ"; cat "$work/diff" >&2; }
}

version=$("$linux/velquard-render" --version | awk '{print $2}')
bundle=VelquardFuzz.lv2
cat >"$work/layout" <<LAYOUT
bin/velquard-render
lib/clap/VelquardFuzz.clap
lib/lv2/$bundle/manifest.ttl
lib/lv2/$bundle/presets.ttl
lib/lv2/$bundle/velquard_fuzz.so
lib/lv2/$bundle/velquard_fuzz.ttl
lib/lv2/$bundle/velquard_fuzz_ui.so
lib/vst/VelquardFuzz.so
lib/vst3/VelquardFuzz.vst3/Contents/x86_64-linux/VelquardFuzz.so
share/doc/velquard-fuzz/LICENSE
share/doc/velquard-fuzz/README.md
share/doc/velquard-fuzz/changelog.gz
share/doc/velquard-fuzz/copyright
share/man/man1/velquard-render.1.gz
LAYOUT

lilv_finds() {  # LV2_PATH (empty: the system's)
  local env=() plugins info
  [ -z "$1" ] || env=(LV2_PATH="$1")
  # Read whole before grep looks: grep -q stops early, and the writer's broken pipe would
  # count as a failure.
  plugins=$(env "${env[@]}" lv2ls 2>/dev/null) || return 1
  info=$(env "${env[@]}" lv2info urn:velquard:fuzz 2>/dev/null) || return 1
  grep -qx 'urn:velquard:fuzz' <<<"$plugins" && grep -q 'urn:velquard:fuzz:ui' <<<"$info"
}

echo "package test: cmake --install"
prefix=$work/prefix
cmake --install "$linux" --prefix "$prefix" >/dev/null
expect_files "install prefix" "$prefix" "$work/layout"
lilv_finds "$prefix/lib/lv2" || fail "lilv does not find the plug-in and its UI in $prefix/lib/lv2"
grep -q '^Velquard Fuzz (Velquard Software)' <<<"$("$prefix/bin/velquard-render" --list)" ||
  fail "the installed renderer does not load the installed plug-in"
grep -q 'Normal Fuzz' <<<"$("$prefix/bin/velquard-render" --plugin "$prefix/lib/vst/VelquardFuzz.so" --list)" ||
  fail "the installed VST 2.x plug-in does not load through its entry point"
grep -qw clap_entry <<<"$(nm -D --defined-only "$prefix/lib/clap/VelquardFuzz.clap")" ||
  fail "the installed CLAP plug-in does not export clap_entry"
grep -qw GetPluginFactory <<<"$(nm -D --defined-only "$prefix/lib/vst3/VelquardFuzz.vst3/Contents/x86_64-linux/VelquardFuzz.so")" ||
  fail "the installed VST 3 bundle does not export GetPluginFactory"

echo "package test: tools/install.sh"
home=$work/home
mkdir -p "$home/.lv2/Other.lv2" "$home/.local/bin"
echo keep >"$home/.lv2/Other.lv2/manifest.ttl"
(cd "$home" && find . | sort) >"$work/home-before"
HOME=$home "$here/tools/install.sh" >"$work/install.out" || fail "tools/install.sh failed"
for f in .vst/VelquardFuzz.so .lv2/$bundle/manifest.ttl .lv2/$bundle/velquard_fuzz_ui.so .clap/VelquardFuzz.clap \
         .vst3/VelquardFuzz.vst3/Contents/x86_64-linux/VelquardFuzz.so .local/bin/velquard-render; do
  [ -f "$home/$f" ] || fail "tools/install.sh did not install ~/$f"
done
grep -q "$home/.lv2/$bundle" "$work/install.out" || fail "tools/install.sh does not say where it installed"
lilv_finds "$home/.lv2" || fail "lilv does not find the plug-in in ~/.lv2"
grep -q 'Normal Fuzz' <<<"$(HOME=$home "$home/.local/bin/velquard-render" --list)" ||
  fail "the user's renderer does not find the user's plug-in"
HOME=$home "$here/tools/install.sh" --uninstall >/dev/null || fail "tools/install.sh --uninstall failed"
(cd "$home" && find . | sort) >"$work/home-after"
diff -u "$work/home-before" "$work/home-after" >&2 || fail "--uninstall left the HOME changed"

echo "package test: Debian package"
deb=$linux/packages/velquard-fuzz_${version}_amd64.deb
if [ ! -f "$deb" ]; then
  fail "no $deb (tools/package.sh builds it)"
else
  dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $NF}' | sed 's|^\./usr/||' | sort >"$work/deb-files"
  diff -u "$work/layout" "$work/deb-files" >&2 || fail "the package's files differ from the layout"
  depends=$(dpkg-deb --field "$deb" Depends)
  grep -q 'libc6' <<<"$depends" || fail "the package's dependencies were not computed"
  # Plug-ins and renderer carry their C++ runtime.
  ! grep -qE 'libstdc\+\+|libgcc-s' <<<"$depends" || fail "the package depends on the shared C++ runtime: $depends"
  if command -v lintian >/dev/null; then
    lintian "$deb" >"$work/lintian" 2>/dev/null || true
    sed 's/^/  lintian: /' "$work/lintian"
    ! grep -q '^E:' "$work/lintian" || fail "lintian reports errors"
  else
    fail "lintian is missing (tools/setup.sh installs it)"
  fi
  if [ "$(id -u)" -ne 0 ]; then
    echo "package test: skipped dpkg -i and dpkg -r: they need root"
  elif [ "$(dpkg-query -W -f='${Status}' velquard-fuzz 2>/dev/null)" = "install ok installed" ]; then
    echo "package test: skipped dpkg -i and dpkg -r: velquard-fuzz is installed on this machine already"
  else
    dpkg -i "$deb" >/dev/null || fail "dpkg -i failed"
    lilv_finds "" || fail "lilv does not find the plug-in system-wide"
    [ "$(/usr/bin/velquard-render --version)" = "velquard-render $version" ] || fail "velquard-render --version"
    grep -q 'Normal Fuzz' <<<"$(/usr/bin/velquard-render --list)" || fail "the system's renderer does not find /usr/lib/vst"
    dpkg -r velquard-fuzz >/dev/null || fail "dpkg -r failed"
    for f in $(cat "$work/layout"); do
      [ ! -e "/usr/$f" ] || fail "dpkg -r left /usr/$f"
    done
    [ ! -e /usr/lib/lv2/$bundle ] || fail "dpkg -r left /usr/lib/lv2/$bundle"
    [ ! -e /usr/lib/vst3/VelquardFuzz.vst3 ] || fail "dpkg -r left /usr/lib/vst3/VelquardFuzz.vst3"
    dpkg -P velquard-fuzz >/dev/null || fail "dpkg -P failed"  # no record left either
  fi
fi

echo "package test: Windows zip"
zip=$linux/packages/VelquardFuzz-${version}-windows.zip
if [ ! -f "$zip" ]; then
  fail "no $zip (tools/package.sh builds it)"
else
  python3 -m zipfile -e "$zip" "$work/zip"
  top=$work/zip/VelquardFuzz-${version}-windows
  for f in VelquardFuzz-32bit.dll VelquardFuzz-64bit.dll VelquardFuzz.clap \
           VelquardFuzz.vst3/Contents/x86_64-win/VelquardFuzz.vst3 INSTALL.txt LICENSE; do
    [ -f "$top/$f" ] || fail "the zip lacks $f"
  done
  for row in VelquardFuzz-32bit.dll:i686:pei-i386:VSTPluginMain,main \
             VelquardFuzz-64bit.dll:x86_64:pei-x86-64:VSTPluginMain,main \
             VelquardFuzz.clap:x86_64:pei-x86-64:clap_entry \
             VelquardFuzz.vst3/Contents/x86_64-win/VelquardFuzz.vst3:x86_64:pei-x86-64:GetPluginFactory,InitDll,ExitDll; do
    IFS=: read -r file tool format entries <<<"$row"
    [ -f "$top/$file" ] || continue
    grep -q "file format $format" <<<"$("$tool-w64-mingw32-objdump" -f "$top/$file")" || fail "$file is not $format"
    exports=$("$tool-w64-mingw32-objdump" -p "$top/$file" | awk '/\[Ordinal\/Name Pointer\] Table/{t=1;next} t&&NF==0{t=0} t{print $NF}')
    for entry in ${entries//,/ }; do
      grep -qx "$entry" <<<"$exports" || fail "$file does not export $entry"
    done
  done
fi

if [ "$failures" -ne 0 ]; then
  echo "package test: $failures checks failed" >&2
  exit 1
fi
echo "package test: all checks passed"
