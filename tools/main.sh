#!/usr/bin/env bash
# Sets up the machine, builds the plug-in binaries and the tools, shows what a host finds
# in each binary, renders the demo (every factory program, with spectrograms, and two
# programs in both quality modes), takes screenshots of the editor as it opens in a host
# (Windows and Linux), and builds and lists the packages.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
root=${VF_BUILD_ROOT:-$here/build}
"$here/tools/setup.sh"
"$here/tools/build.sh" linux win32 win64

echo
echo "Plug-in binaries and their entry points:"
printf '  %s: %s\n' "$root/linux/VelquardFuzz.so" \
  "$(nm -D --defined-only "$root/linux/VelquardFuzz.so" | awk '$2=="T"{print $3}' | sort | tr '\n' ' ')"
for w in win32:i686 win64:x86_64; do
  dll="$root/${w%%:*}/VelquardFuzz.dll"
  exports=$("${w##*:}-w64-mingw32-objdump" -p "$dll" | awk '/\[Ordinal\/Name Pointer\] Table/{t=1;next} t&&NF==0{t=0} t{print $NF}' | sort | tr '\n' ' ')
  imports=$("${w##*:}-w64-mingw32-objdump" -p "$dll" | awk '/DLL Name:/{print $3}' | sort -u | tr '\n' ' ')
  printf '  %s: exports %s; imports %s\n' "$dll" "$exports" "$imports"
done

bundle="$root/linux/lv2/VelquardFuzz.lv2"
printf '  %s: %s; %s exports %s; lilv finds %s\n' "$bundle" "$(ls "$bundle" | tr '\n' ' ')" \
  velquard_fuzz.so "$(nm -D --defined-only "$bundle/velquard_fuzz.so" | awk '$2=="T"{print $3}' | tr '\n' ' ')" \
  "$(LV2_PATH="$root/linux/lv2" lv2ls 2>/dev/null | tr '\n' ' ')"

for plugin in clap/VelquardFuzz.clap vst3/VelquardFuzz.vst3/Contents/x86_64-linux/VelquardFuzz.so; do
  printf '  %s: exports %s\n' "$root/linux/$plugin" \
    "$(nm -D --defined-only "$root/linux/$plugin" | awk '{print $3}' | sort | tr '\n' ' ')"
done

echo
"$here/tools/demo.sh" "$root/linux" "$here/demo"
"$here/tools/screenshot_editor.sh" "$here/demo/editor.png"
"$here/tools/screenshot_editor_x11.sh" "$here/demo/editor-linux.png"
"$here/tools/package.sh"
