#!/usr/bin/env python3
"""make-help.py TEXT HEADER MANPAGE VERSION NAME-LINE

Writes, from the tool's help text TEXT, the C++ header HEADER with USAGE_TEXT
(its first block: the usage lines) and HELP_TEXT (all of it), and the man page
MANPAGE (roff, section 1): the usage lines as its synopsis, the paragraphs
before the first heading as its description, and each heading ("Options:",
"Exit status:") as a section whose entries ("  TERM  text", continued on
lines indented further) become tagged paragraphs. So the man page says what
--help says, whatever is added to the text.
"""
import re
import sys

ENTRY = re.compile(r"^  (\S.*?)(?:\s{2,}(\S.*))?$")
CONTINUATION = re.compile(r"^\s{4,}(\S.*)$")
HEADING = re.compile(r"^(\S[^:]*):$")


def c_literal(text):
    lines = text.split("\n")
    escaped = [line.replace("\\", "\\\\").replace('"', '\\"') for line in lines]
    body = "\\n\"\n    \"".join(escaped[:-1]) + "\\n" if text.endswith("\n") else "\\n\"\n    \"".join(escaped)
    return '"' + body + '"'


def roff(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text.startswith((".", "'")) else text


def man_page(text, version, name_line):
    blocks = text.rstrip("\n").split("\n\n")
    tool = name_line.split(" ")[0]
    out = [
        '.TH %s 1 "" "%s %s" "User Commands"' % (roff(tool.upper()), roff(tool), version),
        ".SH NAME",
        roff(name_line),
        ".SH SYNOPSIS",
        ".nf",
    ]
    out += [roff(re.sub(r"^(usage:)?\s*", "", line)) for line in blocks[0].split("\n")]
    out += [".fi", ".SH DESCRIPTION"]
    for block in blocks[1:]:
        lines = block.split("\n")
        if len(lines) > 1 and HEADING.match(lines[0]) and ENTRY.match(lines[1]):
            out.append('.SH "%s"' % roff(HEADING.match(lines[0]).group(1).upper()))
            lines = lines[1:]
        elif not out[-1].startswith(".SH"):
            out.append(".PP")
        if not ENTRY.match(lines[0]):
            out += [roff(line) for line in lines]
            continue
        for line in lines:
            entry = ENTRY.match(line)
            if CONTINUATION.match(line) or not entry:
                out.append(roff(line.strip()))
                continue
            out += [".TP", ".B " + roff(entry.group(1))]
            if entry.group(2):
                out.append(roff(entry.group(2)))
    return "\n".join(out) + "\n"


def main():
    text_path, header_path, man_path, version, name_line = sys.argv[1:6]
    with open(text_path, encoding="utf-8") as source:
        text = source.read()
    usage = text.split("\n\n")[0] + "\n"
    with open(header_path, "w", encoding="utf-8") as header:
        header.write(
            "// Written by make-help.py from taluvo-ivf-info.txt: the tool's usage lines\n"
            "// and help text.\n"
            "#ifndef TALUVO_IVF_INFO_HELP_TEXT_H\n#define TALUVO_IVF_INFO_HELP_TEXT_H\n\n"
            "namespace IvfInfo {\n\n"
            "inline constexpr char USAGE_TEXT[] =\n    %s;\n\n"
            "inline constexpr char HELP_TEXT[] =\n    %s;\n\n"
            "}  // namespace IvfInfo\n\n#endif\n" % (c_literal(usage), c_literal(text))
        )
    with open(man_path, "w", encoding="utf-8") as man:
        man.write(man_page(text, version, name_line))


if __name__ == "__main__":
    main()
