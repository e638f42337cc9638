#!/usr/bin/env bash
# The VST 3 binary lies where hosts look for it inside its bundle, named after the bundle,
# and exports exactly its entry points as code: GetPluginFactory with ModuleEntry and
# ModuleExit (ELF), or with InitDll and ExitDll (DLL).
# Usage: exports_test.sh NM OBJDUMP BINARY   (the toolchain's own: mingw-w64's for the DLL)
set -euo pipefail
nm_tool=$1
objdump_tool=$2
binary=$3
fail() { echo "exports_test: $*" >&2; exit 1; }

name=$(basename "$binary")
arch_dir=$(dirname "$binary")
contents=$(dirname "$arch_dir")
bundle=$(basename "$(dirname "$contents")")
[ "$(basename "$contents")" = Contents ] || fail "$binary is not inside a Contents folder"
if head -c 4 "$binary" | grep -q $'\x7fELF'; then
  [ "$(basename "$arch_dir")" = "$(uname -m)-linux" ] || fail "architecture folder $(basename "$arch_dir")"
  [ "$name" = "${bundle%.vst3}.so" ] || fail "$name does not match the bundle $bundle"
  exported=$("$nm_tool" -D --defined-only "$binary" | awk '{print $2, $3}' | sort | tr '\n' ' ')
  expected="T GetPluginFactory T ModuleEntry T ModuleExit "
else
  [ "$(basename "$arch_dir")" = x86_64-win ] || fail "architecture folder $(basename "$arch_dir")"
  [ "$name" = "$bundle" ] || fail "$name does not match the bundle $bundle"
  exported=$("$objdump_tool" -p "$binary" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    grep -E '^[[:space:]]*\[ *[0-9]+\]' | awk '{print $NF}' | sort | tr '\n' ' ')
  expected="ExitDll GetPluginFactory InitDll "
fi
echo "$bundle/Contents/$(basename "$arch_dir")/$name exports: $exported"
[ "$exported" = "$expected" ] || fail "expected $expected"
echo "exports_test: passed"
