#!/usr/bin/env python3
"""Keeps the README's C++ code blocks equal to the example programs they show.

A quoted block in README.md is a ```cpp fence right after a line that ends in
the program's path as a code span and a colon ("... `examples/readme/NAME.cpp`:"),
so that the reader sees which file it is. Its text is the whole program but for
the comment lines at its top (which say what the program is for, as the
README's own text does). The test build compiles and runs every such program,
so an example that stops compiling or working fails there.

An example's output, where the README shows it, is the ```text fence that
follows a line ending in "`examples/readme/NAME.cpp` prints:": what the
program writes on standard output, then what it writes on standard error (the
library's log lines, which the log stand-in writes there), with the source line
of each log line shown as "[…]".

    readme-examples.py --check   exit 1 when a block differs from its file or a
                                 cpp block names no file
    readme-examples.py --update  rewrite the quoted blocks from the files
    readme-examples.py --output NAME COMMAND...
                                 run COMMAND (the example NAME) in a scratch
                                 folder, exit 1 when its output differs from
                                 the README's
Run from the top of the source tree.
"""
import difflib
import re
import subprocess
import sys
import tempfile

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


# A log line's source line, "VIDEO:[GetFrameInfo]:[51] ", which moves with edits.
LOG_SOURCE_LINE = re.compile(r"^(\w \w+/\w+: VIDEO:\[\w+\]:)\[\d+\]", re.M)


def shown_output(lines, name):
    lead = "`examples/readme/%s.cpp` prints:" % name
    for i, line in enumerate(lines):
        if line.rstrip("\n").endswith(lead):
            first = next((j for j in range(i + 1, len(lines)) if lines[j].strip()), len(lines))
            if first < len(lines) and lines[first].rstrip("\n") == "```text":
                end = lines.index("```\n", first + 1)
                return "".join(lines[first + 1:end])
    raise SystemExit("%s shows no output of examples/readme/%s.cpp (a line ending in \"%s\")" % (README, name, lead))


def check_output(name, command):
    wanted = shown_output(open(README, encoding="utf-8").readlines(), name)
    with tempfile.TemporaryDirectory() as scratch:
        run = subprocess.run(command, cwd=scratch, capture_output=True, text=True)
    printed = run.stdout + LOG_SOURCE_LINE.sub(r"\1[…]", run.stderr)
    if run.returncode == 0 and printed == wanted:
        return 0
    print("examples/readme/%s.cpp exited %d and printed what %s does not show:" % (name, run.returncode, README))
    sys.stdout.writelines(difflib.unified_diff(wanted.splitlines(True), printed.splitlines(True), README, name))
    return 1


def main():
    if len(sys.argv) > 3 and sys.argv[1] == "--output":
        return check_output(sys.argv[2], sys.argv[3:])
    mode = sys.argv[1] if len(sys.argv) == 2 else ""
    if mode not in ("--check", "--update"):
        raise SystemExit("usage: readme-examples.py --check | --update | --output NAME COMMAND...")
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
