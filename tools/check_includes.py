#!/usr/bin/env python3
"""Checks who includes whom in the source tree: core <- editor <- formats <- programs.

  effect/                      the format-neutral core: includes only itself
  editor/                      the shared editor: the core, itself and resources/
  vst2/ lv2/ clap/ vst3/       one wrapper per format: the core, the editor, resources/
                               and its own folder, never another format
  render/ bench/ tests/ tools/ programs: anything

Every quoted #include of a source in the first three rows is resolved as the compiler does
(beside the including file first, then from the tree's root); an include that lands in a
folder its layer may not use fails with the offending line.

Usage: check_includes.py ROOT | check_includes.py --self-test
"""
import os
import re
import sys
import tempfile

CORE = "effect"
EDITOR = "editor"
FORMATS = ("vst2", "lv2", "clap", "vst3")
SHARED_DATA = "resources"
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def allowed_folders(folder):
    """The top-level folders a source in `folder` may include from, or None for no rule."""
    if folder == CORE:
        return {CORE}
    if folder == EDITOR:
        return {CORE, EDITOR, SHARED_DATA}
    if folder in FORMATS:
        return {CORE, EDITOR, SHARED_DATA, folder}
    return None


def top_folder(root, path):
    relative = os.path.relpath(path, root)
    return relative.split(os.sep)[0] if not relative.startswith("..") else ".."


def resolve(root, including_file, name):
    """The included file's path: beside the includer if it exists there, else from the root."""
    beside = os.path.normpath(os.path.join(os.path.dirname(including_file), name))
    if os.path.exists(beside):
        return beside
    return os.path.normpath(os.path.join(root, name))


def violations(root):
    found = []
    for folder in (CORE, EDITOR) + FORMATS:
        allowed = allowed_folders(folder)
        for directory, _, files in sorted(os.walk(os.path.join(root, folder))):
            for file_name in sorted(files):
                if not file_name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(directory, file_name)
                with open(path, encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = top_folder(root, resolve(root, path, match.group(1)))
                        if target not in allowed:
                            found.append("%s:%d: %s  (%s/ may include only %s)" % (
                                os.path.relpath(path, root), number, line.strip(), folder,
                                ", ".join(f + "/" for f in sorted(allowed))))
    return found


def check(root):
    found = violations(root)
    for line in found:
        print("include rule: " + line, file=sys.stderr)
    if found:
        return 1
    print("include rule: core <- editor <- formats <- programs holds")
    return 0


def write(root, relative, text):
    path = os.path.join(root, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def self_test():
    """A small tree with one allowed include of each kind and one forbidden include per layer."""
    with tempfile.TemporaryDirectory() as root:
        write(root, "effect/core.h", '#include "core_part.h"\n')
        write(root, "effect/core_part.h", "")
        write(root, "editor/model.h", '#include "effect/core.h"\n#include "../resources/ids.h"\n')
        write(root, "resources/ids.h", "")
        write(root, "clap/wrapper.cpp", '#include "editor/model.h"\n#include "clap_abi.h"\n')
        write(root, "clap/clap_abi.h", "")
        write(root, "vst2/framework/base.h", "")
        write(root, "render/main.cpp", '#include "vst2/framework/base.h"\n')
        if violations(root):
            print("include rule self-test: a clean tree was refused: %s" % violations(root), file=sys.stderr)
            return 1
        write(root, "effect/bad.cpp", '#include "vst2/framework/base.h"\n')
        write(root, "editor/bad.cpp", '#include "clap/clap_abi.h"\n')
        write(root, "lv2/bad.cpp", '// a comment\n  #  include "../clap/clap_abi.h"\n')
        found = violations(root)
        expected = ["effect/bad.cpp:1:", "editor/bad.cpp:1:", "lv2/bad.cpp:2:"]
        if [line.split(" ")[0] for line in found] != expected:
            print("include rule self-test: expected %s, found %s" % (expected, found), file=sys.stderr)
            return 1
    print("include rule self-test: passed")
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2 or not os.path.isdir(argv[1]):
        print("usage: check_includes.py ROOT | --self-test", file=sys.stderr)
        return 2
    return check(os.path.abspath(argv[1]))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
