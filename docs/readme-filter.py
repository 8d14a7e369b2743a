#!/usr/bin/env python3
"""Shows README.md to Doxygen as the main page of the API reference.

Each heading below the title gets the anchor GitHub gives it, so that the
README's own links (#quick-start) resolve in the reference too, a link to
another Markdown file of the repository (docs/abi.md) shows as its path, which
the reference has no page for, and a name in a code span that begins with :: is
not taken for a link request. The README stays as it is.
"""
import html
import re
import sys

HEADING = re.compile(r"^(#{2,6})\s+(.*?)\s*$")
# A code span whose text begins with ::, which Doxygen takes for a link to a
# global name; written as HTML with an escaped :: it shows as it is.
GLOBAL_NAME_SPAN = re.compile(r"`(::[^`\n]*)`")
# A link to a Markdown file of the repository.
FILE_LINK = re.compile(r"\[([^\]]+)\]\(([\w./-]+\.md)\)")


def file_link(link):
    text, path = link.group(1), link.group(2)
    return "`%s`" % path if text in (path, "`%s`" % path) else "%s (`%s`)" % (text, path)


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
            line = FILE_LINK.sub(file_link, line)
            line = GLOBAL_NAME_SPAN.sub(lambda span: "<code>\\" + html.escape(span.group(1)) + "</code>", line)
        out.append(line)
    return out


def main():
    with open(sys.argv[1], encoding="utf-8") as readme:
        sys.stdout.writelines(convert(readme.readlines()))


if __name__ == "__main__":
    main()
