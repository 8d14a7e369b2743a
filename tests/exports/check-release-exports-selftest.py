#!/usr/bin/env python3
"""Shows scripts/check-release-exports.py on scratch copies of its inputs.

    check-release-exports-selftest.py ROOT

Each case changes the version header, the exported list, the release lists or
CHANGELOG.md of a copy of ROOT's and expects the check to pass, or to fail
naming its reason. Exit 1 when a case is judged otherwise.
"""
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(sys.argv[1]).resolve()
CHECK = ROOT / "scripts" / "check-release-exports.py"
INPUTS = ["include/TaluvoVersion.h", "tests/exports/taluvobase.exports", "CHANGELOG.md"]
ADDED = "Vendor::Taluvo::GetLibraryBuildId()"


def set_version(tree, major, minor, patch):
    header = tree / "include" / "TaluvoVersion.h"
    text = header.read_text()
    for part, number in (("MAJOR", major), ("MINOR", minor), ("PATCH", patch)):
        text = re.sub(r"^(#define TALUVO_VERSION_%s )\d+$" % part, r"\g<1>%d" % number, text, flags=re.M)
    header.write_text(text)


def add_symbol(tree):
    with open(tree / "tests" / "exports" / "taluvobase.exports", "a") as exports:
        exports.write(ADDED + "\n")


def drop_symbol(tree):
    exports = tree / "tests" / "exports" / "taluvobase.exports"
    exports.write_text(exports.read_text().replace("Vendor::Taluvo::GetLibraryVersion()\n", ""))


def date_release(tree, version):
    changelog = tree / "CHANGELOG.md"
    changelog.write_text(changelog.read_text().replace("## Unreleased\n", "## Unreleased\n\n## %s - 2027-02-01\n" % version, 1))


def release(tree, version):
    shutil.copy(tree / "tests" / "exports" / "taluvobase.exports", tree / "tests" / "exports" / "releases" / ("%s.exports" % version))
    date_release(tree, version)


def last_release():
    names = (path.name[: -len(".exports")] for path in (ROOT / "tests" / "exports" / "releases").glob("*.exports"))
    return max(tuple(int(number) for number in name.split(".")) for name in names)


# The cases are written against the last release (L), whatever the tree's own
# version, so that they hold between releases too.
MAJOR, MINOR, PATCH = LAST = last_release()
L = "%d.%d.%d" % LAST
PATCHED = "%d.%d.%d" % (MAJOR, MINOR, PATCH + 1)
NEXT = "%d.%d.0" % (MAJOR, MINOR + 1)

# (name, edits of the copy, None when the check passes or a text its report names)
CASES = [
    ("the tree as it is", [], None),
    ("a symbol added, the version still the last release's", [add_symbol, lambda t: set_version(t, *LAST)],
     "symbol(s) that release %s lacks while the version is still %s" % (L, L)),
    ("a symbol added with a patch version", [add_symbol, lambda t: set_version(t, MAJOR, MINOR, PATCH + 1)],
     "while the version is still %s" % PATCHED),
    ("a symbol added with the next minor version", [add_symbol, lambda t: set_version(t, MAJOR, MINOR + 1, 0)], None),
    ("the next minor version released with its list",
     [add_symbol, lambda t: set_version(t, MAJOR, MINOR + 1, 0), lambda t: release(t, NEXT)], None),
    ("a release dated without its list",
     [add_symbol, lambda t: set_version(t, MAJOR, MINOR + 1, 0), lambda t: date_release(t, NEXT)],
     "dates release %s, which has no list" % NEXT),
    ("the version below the last release", [lambda t: set_version(t, MAJOR, MINOR - 1, 0)],
     "below the last release's, %s" % L),
    ("a symbol removed within the major version", [drop_symbol, lambda t: set_version(t, MAJOR, MINOR + 1, 0)],
     "lacks 1 symbol(s) of release %s" % L),
    ("a symbol removed with the next major version", [drop_symbol, lambda t: set_version(t, MAJOR + 1, 0, 0)], None),
]


def run_case(scratch, name, edits, expected):
    tree = scratch / re.sub(r"\W+", "-", name)
    for path in INPUTS:
        (tree / path).parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(ROOT / path, tree / path)
    shutil.copytree(ROOT / "tests" / "exports" / "releases", tree / "tests" / "exports" / "releases")
    for edit in edits:
        edit(tree)
    result = subprocess.run([sys.executable, str(CHECK), str(tree)], capture_output=True, text=True)
    report = result.stdout + result.stderr
    if expected is None:
        judged = result.returncode == 0
    else:
        judged = result.returncode == 1 and expected in report
    print("%s: %s" % ("ok" if judged else "MISJUDGED", name))
    if not judged:
        print("    expected %s; status %d: %s" % ("a pass" if expected is None else repr(expected), result.returncode, report.strip()))
    return judged


def main():
    with tempfile.TemporaryDirectory() as scratch:
        judged = [run_case(pathlib.Path(scratch), *case) for case in CASES]
    return 0 if all(judged) else 1


if __name__ == "__main__":
    sys.exit(main())
