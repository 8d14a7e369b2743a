#!/usr/bin/env python3
"""Lists the tests of the last run that did not run, each with its reason.

    report-skipped.py RESULTS

RESULTS is the JUnit file the test preset's run writes (ctest's
--output-junit). A test skipped by GoogleTest gives the text of its
GTEST_SKIP(), one reported as unavailable in this build (or skipped with exit
status 77) the line that says why. Exit 1 only when RESULTS cannot be read.
"""
import re
import sys
import xml.etree.ElementTree as ElementTree

# GoogleTest's "FILE:LINE: Skipped" line, after which comes the reason.
GTEST_SKIPPED = re.compile(r"^.*:\d+: Skipped$")
# The line of a test that stands for one unavailable here, or exits with 77.
STATED = re.compile(r"^(?:skipped in this build|skipped): (.*)$")


def reason(output):
    lines = output.splitlines()
    for i, line in enumerate(lines):
        if GTEST_SKIPPED.match(line):
            told = []
            for text in lines[i + 1:]:
                if text.startswith("[  SKIPPED ]"):
                    break
                told.append(text.strip())
            return " ".join(text for text in told if text) or "(no reason given)"
        stated = STATED.match(line)
        if stated:
            return stated.group(1)
    shown = [line for line in lines if line.strip()]
    return shown[-1] if shown else "(no output)"


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: report-skipped.py RESULTS")
    try:
        cases = ElementTree.parse(sys.argv[1]).getroot().iter("testcase")
    except (OSError, ElementTree.ParseError) as error:
        print("report-skipped: cannot read the test results (%s); run the test preset first" % error)
        return 1
    cases = list(cases)
    skipped = [case for case in cases if case.get("status") in ("notrun", "disabled")]
    if not skipped:
        print("all %d tests ran, none skipped" % len(cases))
        return 0
    print("%d of %d tests skipped on this machine:" % (len(skipped), len(cases)))
    for case in skipped:
        output = case.findtext("system-out") or ""
        print("  %s: %s" % (case.get("name"), "disabled" if case.get("status") == "disabled" else reason(output)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
