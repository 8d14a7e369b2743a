#!/usr/bin/env python3
"""Shows a public header to Doxygen with its plain comments as documentation.

The headers are commented with ordinary // lines: the block above a declaration
describes it, a comment after a member on the same line describes that member,
and the block that opens the file describes the file. Doxygen only reads its own
comment markers, so this filter adds them on the way in; the headers stay as
they are.
"""
import re
import sys

LEADING = re.compile(r"^(\s*)//( |$)")
TRAILING = re.compile(r"([;,])(\s+)//( )")


def convert(lines):
    out = []
    in_file_block = True
    for number, line in enumerate(lines):
        if in_file_block and LEADING.match(line):
            if number == 0:
                out.append("/// \\file\n")
            out.append(LEADING.sub(r"\1///\2", line, count=1))
            continue
        in_file_block = False
        if LEADING.match(line):
            out.append(LEADING.sub(r"\1///\2", line, count=1))
        else:
            out.append(TRAILING.sub(r"\1\2///<\3", line, count=1))
    return out


def main():
    with open(sys.argv[1], encoding="utf-8") as header:
        sys.stdout.writelines(convert(header.readlines()))


if __name__ == "__main__":
    main()
