#!/usr/bin/env bash
# Installs the Linux plug-ins for the current user, without root: the VST 2.x plug-in into
# ~/.vst, the VST 3 bundle into ~/.vst3, the LV2 bundle into ~/.lv2, the CLAP plug-in into
# ~/.clap and the renderer into ~/.local/bin (the folders hosts and shells look in), builds
# them first if needed, and records what it installed.
#   tools/install.sh               install (again: replaces the previous installation)
#   tools/install.sh --uninstall   remove exactly what the last install put there
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
root=${VF_BUILD_ROOT:-$here/build}
linux=$root/linux

fail() { echo "install.sh: $*" >&2; exit 1; }
[ -n "${HOME:-}" ] && [ -d "$HOME" ] || fail "HOME is not set to a folder"
record_dir=$HOME/.local/share/velquard-fuzz
record=$record_dir/installed-files

# The record: one line per file ("file PATH") and per folder this installation created
# ("dir PATH"), in the order made; removal goes backwards and keeps folders that are not
# empty (something else was put there).
uninstall() {
  [ -f "$record" ] || { echo "install.sh: nothing to remove (no $record)"; return 0; }
  local lines=() line kind path i
  mapfile -t lines <"$record"
  rm -f -- "$record"
  for ((i = ${#lines[@]} - 1; i >= 0; i--)); do
    line=${lines[i]}
    kind=${line%% *}
    path=${line#* }
    case $path in
      "$HOME"/*) ;;
      *) fail "refusing to remove '$path': not under $HOME" ;;
    esac
    case $kind in
      file) rm -f -- "$path" ;;
      dir) rmdir -- "$path" 2>/dev/null || true ;;
      *) fail "unreadable record line '$line' in $record" ;;
    esac
  done
  echo "Velquard Fuzz removed from ~/.vst, ~/.vst3, ~/.lv2, ~/.clap and ~/.local/bin"
}

case ${1:-} in
  --uninstall) [ $# -eq 1 ] || fail "--uninstall takes no arguments"; uninstall; exit 0 ;;
  "") ;;
  *) fail "unknown argument '$1' (use no argument to install, --uninstall to remove)" ;;
esac

if [ ! -f "$linux/VelquardFuzz.so" ] || [ ! -f "$linux/lv2/VelquardFuzz.lv2/manifest.ttl" ] ||
   [ ! -f "$linux/clap/VelquardFuzz.clap" ] || [ ! -d "$linux/vst3/VelquardFuzz.vst3" ] ||
   [ ! -x "$linux/velquard-render" ]; then
  "$here/tools/build.sh" linux
fi

# Staged by CMake's own install step, so the files are exactly those of the packages.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cmake --install "$linux" --prefix "$stage" >/dev/null || fail "cannot stage the installation"

[ -f "$record" ] && uninstall >/dev/null
entries=()
makedir() {
  [ -d "$1" ] && return 0
  makedir "$(dirname "$1")"
  mkdir -- "$1" || fail "cannot create '$1'"
  entries+=("dir $1")
}
put() {  # SOURCE DESTINATION MODE
  install -m "$3" "$1" "$2.partial.$$" && mv -f "$2.partial.$$" "$2" || fail "cannot write '$2'"
  entries+=("file $2")
}
vst3_binary=VelquardFuzz.vst3/Contents/x86_64-linux
for d in "$HOME/.vst" "$HOME/.vst3/$vst3_binary" "$HOME/.lv2/VelquardFuzz.lv2" "$HOME/.clap" "$HOME/.local/bin" \
         "$record_dir"; do
  makedir "$d"
done
put "$stage/lib/vst/VelquardFuzz.so" "$HOME/.vst/VelquardFuzz.so" 644
for f in "$stage"/lib/lv2/VelquardFuzz.lv2/*; do
  put "$f" "$HOME/.lv2/VelquardFuzz.lv2/$(basename "$f")" 644
done
put "$stage/lib/clap/VelquardFuzz.clap" "$HOME/.clap/VelquardFuzz.clap" 644
put "$stage/lib/vst3/$vst3_binary/VelquardFuzz.so" "$HOME/.vst3/$vst3_binary/VelquardFuzz.so" 644
put "$stage/bin/velquard-render" "$HOME/.local/bin/velquard-render" 755
printf '%s\n' "${entries[@]}" >"$record"

echo "Velquard Fuzz $("$HOME/.local/bin/velquard-render" --version | awk '{print $2}') installed:"
echo "  VST 2.x plug-in  $HOME/.vst/VelquardFuzz.so"
echo "  LV2 bundle       $HOME/.lv2/VelquardFuzz.lv2"
echo "  CLAP plug-in     $HOME/.clap/VelquardFuzz.clap"
echo "  VST 3 bundle     $HOME/.vst3/VelquardFuzz.vst3"
echo "  renderer         $HOME/.local/bin/velquard-render"
echo "Remove it again with: tools/install.sh --uninstall"
