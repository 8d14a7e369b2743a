#!/usr/bin/env python3
"""Fails on a dead link in the generated API reference.

    check-links.py HTML_DIR

Every href of every page that points into the reference (no scheme) must name
a file of it, and its #fragment an id or a name on that page. Each dead link is
printed with the page it is on; exit 1 when there is one.
"""
import html.parser
import pathlib
import sys
import urllib.parse


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.links = []
        self.anchors = set()

    def handle_starttag(self, tag, attrs):
        values = dict(attrs)
        for key in ("id", "name"):
            if values.get(key):
                self.anchors.add(values[key])
        if tag == "a" and values.get("href"):
            self.links.append(values["href"])


def read(path):
    page = Page()
    page.feed(path.read_text(encoding="utf-8", errors="replace"))
    return page


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: check-links.py HTML_DIR")
    root = pathlib.Path(sys.argv[1])
    pages = {path: read(path) for path in sorted(root.rglob("*.html"))}
    dead = []
    for path, page in pages.items():
        for link in page.links:
            target = urllib.parse.urlsplit(link)
            if target.scheme or target.netloc or link.startswith("javascript:"):
                continue
            file = (path.parent / urllib.parse.unquote(target.path)).resolve() if target.path else path.resolve()
            if not file.is_file():
                dead.append("%s: %s (no such file)" % (path.relative_to(root), link))
                continue
            fragment = urllib.parse.unquote(target.fragment)
            if fragment and file.suffix == ".html":
                anchors = pages[file].anchors if file in pages else read(file).anchors
                if fragment not in anchors:
                    dead.append("%s: %s (no such anchor)" % (path.relative_to(root), link))
    for line in dead:
        print("dead link in the API reference: " + line)
    if dead:
        return 1
    print("check-links: %d pages, no dead link" % len(pages))
    return 0


if __name__ == "__main__":
    sys.exit(main())
