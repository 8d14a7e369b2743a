#!/usr/bin/env python3
"""Keeps the README's C++ code blocks equal to the example programs they quote.

A quoted block in README.md is a ```cpp fence right after a line
"<!-- quoted from examples/readme/NAME.cpp -->"; its text is the part of that
file between the lines "// README:begin" and "// README:end", with the
indentation they share removed; several such parts (the includes at the top and
the code in a function, say) are joined with one empty line. The test build compiles and runs every such
program, so a snippet that stops compiling or working fails there.

    readme-examples.py --check   exit 1 when a block differs from its file or a
                                 cpp block quotes no file
    readme-examples.py --update  rewrite the quoted blocks from the files
Run from the top of the source tree.
"""
import difflib
import re
import sys
import textwrap

README = "README.md"
QUOTE = re.compile(r"^<!-- quoted from (\S+) -->$")
BEGIN = "// README:begin"
END = "// README:end"


def quoted_part(path):
    lines = open(path, encoding="utf-8").read().split("\n")
    marks = [i for i, line in enumerate(lines) if line.strip() in (BEGIN, END)]
    kinds = [lines[i].strip() for i in marks]
    if not marks or kinds != [BEGIN, END] * (len(marks) // 2):
        raise SystemExit(f"{path}: needs '{BEGIN}' and '{END}' lines in pairs")
    parts = [textwrap.dedent("\n".join(lines[b + 1 : e]) + "\n") for b, e in zip(marks[::2], marks[1::2])]
    return "\n".join(parts)


def blocks(lines):
    """(source file or None, first line, line after the closing fence) of every cpp block."""
    found = []
    i = 0
    while i < len(lines):
        if lines[i].rstrip("\n") == "```cpp":
            end = i + 1
            while end < len(lines) and lines[end].rstrip("\n") != "```":
                end += 1
            match = QUOTE.match(lines[i - 1].rstrip("\n")) if i > 0 else None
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
            print(f"{README}:{first}: a cpp block that quotes no example program")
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
