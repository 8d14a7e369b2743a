#!/usr/bin/env python3
"""Keeps the README's C++ code blocks equal to the example programs they show.

A quoted block in README.md is a ```cpp fence right after a line that ends in
the program's path as a code span and a colon ("... `examples/readme/NAME.cpp`:"),
so that the reader sees which file it is. Its text is the whole program but for
the comment lines at its top (which say what the program is for, as the
README's own text does). The test build compiles and runs every such program,
so an example that stops compiling or working fails there.

    readme-examples.py --check   exit 1 when a block differs from its file or a
                                 cpp block names no file
    readme-examples.py --update  rewrite the quoted blocks from the files
Run from the top of the source tree.
"""
import difflib
import re
import sys

README = "README.md"
QUOTE = re.compile(r"`(examples/readme/[\w/]+\.cpp)`:$")


def quoted_part(path):
    lines = open(path, encoding="utf-8").read().splitlines(keepends=True)
    first = 0
    while first < len(lines) and lines[first].startswith("//"):
        first += 1
    while first < len(lines) and not lines[first].strip():
        first += 1
    if first == len(lines):
        raise SystemExit(f"{path}: nothing after its leading comment")
    return "".join(lines[first:])


def blocks(lines):
    """(source file or None, first line, line after the closing fence) of every cpp block."""
    found = []
    i = 0
    while i < len(lines):
        if lines[i].rstrip("\n") == "```cpp":
            end = i + 1
            while end < len(lines) and lines[end].rstrip("\n") != "```":
                end += 1
            match = QUOTE.search(lines[i - 1].rstrip("\n")) if i > 0 else None
            found.append((match.group(1) if match else None, i + 1, end))
            i = end
        i += 1
    return found


def main():
    mode = sys.argv[1] if len(sys.argv) == 2 else ""
    if mode not in ("--check", "--update"):
        raise SystemExit("usage: readme-examples.py --check | --update")
    lines = open(README, encoding="utf-8").readlines()
    faults = 0
    # From the last block up, so that replacing one leaves the others' lines.
    for source, first, end in reversed(blocks(lines)):
        if source is None:
            print(f"{README}:{first}: a cpp block that names no example program")
            faults += 1
            continue
        wanted = quoted_part(source).splitlines(keepends=True)
        if lines[first:end] == wanted:
            continue
        if mode == "--update":
            lines[first:end] = wanted
            continue
        print(f"{README}:{first}: the block differs from {source} (run scripts/readme-examples.py --update)")
        sys.stdout.writelines(difflib.unified_diff(lines[first:end], wanted, README, source))
        faults += 1
    if mode == "--update":
        open(README, "w", encoding="utf-8").writelines(lines)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
