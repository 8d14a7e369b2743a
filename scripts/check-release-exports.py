#!/usr/bin/env python3
"""Holds the version to the exported interface it names.

    check-release-exports.py [ROOT]

Each release keeps a copy of its exported list in
tests/exports/releases/VERSION.exports. Against the newest of them (the last
release) the version of include/TaluvoVersion.h and the exported list
tests/exports/taluvobase.exports must agree:

- the version is never below the last release's;
- while it equals the last release's, the list is that release's list: a
  symbol it gains (or loses) means an interface that release does not have;
- with the same major number no symbol of the last release is missing (a
  removal breaks callers: the major number is raised), and a gained symbol
  needs a higher minor number than the last release's (a patch adds nothing).

The newest dated version heading of CHANGELOG.md ("## 1.2.0 - 2027-01-04") must
be a release with its list, so that a release is not made without it. Exit 1,
with the reason, when one of these fails.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
RELEASES = ROOT / "tests" / "exports" / "releases"


def version_text(version):
    return ".".join(str(number) for number in version)


def parse_version(text):
    return tuple(int(number) for number in text.split("."))


def header_version():
    header = (ROOT / "include" / "TaluvoVersion.h").read_text()
    numbers = dict(re.findall(r"^#define TALUVO_VERSION_(MAJOR|MINOR|PATCH) (\d+)$", header, re.M))
    return tuple(int(numbers[part]) for part in ("MAJOR", "MINOR", "PATCH"))


def symbols(path):
    lines = (line.strip() for line in path.read_text().splitlines())
    return {line for line in lines if line and not line.startswith("#")}


def changelog_release():
    headings = re.findall(r"^## (\d+\.\d+\.\d+) - \d{4}-\d{2}-\d{2}$", (ROOT / "CHANGELOG.md").read_text(), re.M)
    return max((parse_version(heading) for heading in headings), default=None)


def faults():
    """The reasons the version and the list disagree with the last release, and that release."""
    releases = {parse_version(path.name[: -len(".exports")]): path for path in RELEASES.glob("*.exports")}
    if not releases:
        return ["no release list in %s" % RELEASES], None
    last = max(releases)
    version = header_version()
    current = symbols(ROOT / "tests" / "exports" / "taluvobase.exports")
    released = symbols(releases[last])
    gained = sorted(current - released)
    lost = sorted(released - current)
    found = []
    dated = changelog_release()
    if dated is not None and dated not in releases:
        found.append("CHANGELOG.md dates release %s, which has no list tests/exports/releases/%s.exports"
                     % (version_text(dated), version_text(dated)))
    if version < last:
        found.append("the version %s is below the last release's, %s" % (version_text(version), version_text(last)))
        return found, last
    if lost and version[0] == last[0]:
        found.append("the exported list lacks %d symbol(s) of release %s while the major version is still %d: %s"
                     % (len(lost), version_text(last), last[0], "; ".join(lost)))
    if gained and version[:2] == last[:2]:
        found.append("the exported list gains %d symbol(s) that release %s lacks while the version is still %s "
                     "(raise the minor version in include/TaluvoVersion.h): %s"
                     % (len(gained), version_text(last), version_text(version), "; ".join(gained)))
    return found, last


def main():
    found, last = faults()
    for fault in found:
        print("check-release-exports: " + fault)
    if found:
        return 1
    print("check-release-exports: version %s, exported list and last release %s agree"
          % (version_text(header_version()), version_text(last)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
