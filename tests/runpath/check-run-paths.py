#!/usr/bin/env python3
"""Fails when an ELF program or shared library under a folder has an empty or
relative entry in its run path (DT_RUNPATH or DT_RPATH).

The dynamic loader reads an empty entry as the current folder and a relative
one against it, so such a program loads whatever libraries the folder it is
started in holds. Entries are absolute or start with $ORIGIN.

    check-run-paths.py [--readelf READELF] FOLDER...
"""
import argparse
import os
import re
import subprocess
import sys

ELF_MAGIC = b"\x7fELF"
EXECUTABLE_TYPES = (2, 3)  # ET_EXEC, ET_DYN
RUN_PATH = re.compile(r"\((RUNPATH|RPATH)\)\s+Library r(?:un)?path: \[(.*)\]")


def is_linked_elf(path):
    """A program or shared library (not an object file or archive)."""
    with open(path, "rb") as file:
        head = file.read(18)
    if len(head) < 18 or head[:4] != ELF_MAGIC:
        return False
    little = head[5] == 1
    e_type = int.from_bytes(head[16:18], "little" if little else "big")
    return e_type in EXECUTABLE_TYPES


def bad_entries(readelf, path):
    out = subprocess.run([readelf, "-d", "-W", path], capture_output=True, text=True, check=True).stdout
    bad = []
    for kind, value in RUN_PATH.findall(out):
        for entry in value.split(":"):
            if not (entry.startswith("/") or entry.startswith("$ORIGIN") or entry.startswith("${ORIGIN}")):
                bad.append(f"{kind} entry {entry!r} in [{value}]")
    return bad


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--readelf", default="readelf")
    parser.add_argument("folders", nargs="+")
    args = parser.parse_args()
    checked = 0
    failures = []
    for folder in args.folders:
        for root, _, files in os.walk(folder):
            for name in files:
                path = os.path.join(root, name)
                if os.path.islink(path) or not os.path.isfile(path) or not is_linked_elf(path):
                    continue
                checked += 1
                failures += [f"{path}: {bad}" for bad in bad_entries(args.readelf, path)]
    for failure in failures:
        print(f"check-run-paths: {failure}")
    if checked == 0:
        print(f"check-run-paths: no ELF program or library under {' '.join(args.folders)}")
        return 1
    print(f"check-run-paths: {checked} ELF files, {len(failures)} bad run path entries")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
