#!/usr/bin/env python3
"""Shows README.md to Doxygen as the main page of the API reference.

Each heading below the title gets the anchor GitHub gives it, so that the
README's own links (#the-platform-layer) resolve in the reference too, and a
name in a code span that begins with :: is not taken for a link request. The
README stays as it is.
"""
import html
import re
import sys

HEADING = re.compile(r"^(#{2,6})\s+(.*?)\s*$")
# A code span whose text begins with ::, which Doxygen takes for a link to a
# global name; written as HTML with an escaped :: it shows as it is.
GLOBAL_NAME_SPAN = re.compile(r"`(::[^`\n]*)`")


def slug(title):
    text = title.strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def convert(lines):
    out = []
    fenced = False
    for line in lines:
        if line.startswith("```"):
            fenced = not fenced
        elif not fenced:
            heading = HEADING.match(line)
            if heading:
                line = "%s %s {#%s}\n" % (heading.group(1), heading.group(2), slug(heading.group(2)))
            line = GLOBAL_NAME_SPAN.sub(lambda span: "<code>\\" + html.escape(span.group(1)) + "</code>", line)
        out.append(line)
    return out


def main():
    with open(sys.argv[1], encoding="utf-8") as readme:
        sys.stdout.writelines(convert(readme.readlines()))


if __name__ == "__main__":
    main()
