#!/usr/bin/env python3
"""Shows README.md and docs/*.md to Doxygen as the API reference's pages.

README.md is the main page, each docs/NAME.md a page of its own. Each heading
below a page's title gets the anchor GitHub gives it, so that the Markdown's
own links (#quick-start) resolve in the reference too; on a docs page it is
prefixed with the page's name (abi-when-the-version-changes), since Doxygen's
anchors are shared by every page and the docs repeat some of the README's
headings. A link into the README (../README.md#quick-start) becomes a link to
its anchor, links between the Markdown files stay links (Doxygen turns them
into links to the pages), a code span in a heading or a link's text shows as
plain text (Doxygen would print its markup or backticks), and a name in a code
span that begins with :: is not taken for a link request. The files stay as
they are.
"""
import html
import pathlib
import re
import sys

HEADING = re.compile(r"^(#{2,6})\s+(.*?)\s*$")
# A code span whose text begins with ::, which Doxygen takes for a link to a
# global name; written as HTML with an escaped :: it shows as it is.
GLOBAL_NAME_SPAN = re.compile(r"`(::[^`\n]*)`")
CODE_SPAN = re.compile(r"`([^`\n]*)`")
# A link's text and target.
LINK = re.compile(r"\[([^\]]+)\]\(([^)\s]+)\)")
# A link to a heading of the README from a docs page.
README_ANCHOR = re.compile(r"^(?:\.\./)?README\.md(#[\w-]+)$")


def slug(title):
    text = title.strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def converter(prefix):
    """A converter of one line outside code blocks, for a page whose anchors take prefix."""

    def link(match):
        text, target = CODE_SPAN.sub(r"\1", match.group(1)), match.group(2)
        into_readme = README_ANCHOR.match(target)
        if into_readme:
            target = into_readme.group(1)
        elif target.startswith("#"):
            target = "#" + prefix + target[1:]
        return "[%s](%s)" % (text, target)

    def convert(line):
        heading = HEADING.match(line)
        if heading:
            title = CODE_SPAN.sub(r"\1", heading.group(2))
            line = "%s %s {#%s%s}\n" % (heading.group(1), title, prefix, slug(heading.group(2)))
        line = LINK.sub(link, line)
        return GLOBAL_NAME_SPAN.sub(lambda span: "<code>\\" + html.escape(span.group(1)) + "</code>", line)

    return convert


def convert(path, lines):
    name = pathlib.Path(path).stem
    convert_line = converter("" if name == "README" else name + "-")
    out = []
    fenced = False
    for line in lines:
        if line.startswith("```"):
            fenced = not fenced
        elif not fenced:
            line = convert_line(line)
        out.append(line)
    return out


def main():
    with open(sys.argv[1], encoding="utf-8") as markdown:
        sys.stdout.writelines(convert(sys.argv[1], markdown.readlines()))


if __name__ == "__main__":
    main()
