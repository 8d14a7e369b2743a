#!/usr/bin/env python3
"""abi-interface.py ROOT IN OUT

Reduces libabigail's description of the library (abidw's output, written with
source locations) to the library's own interface, so that the description is
the same on every machine that builds the same sources:

- a type declared outside the tree ROOT's include/, src/ and platform/ (a
  type of the C or C++ runtime) keeps its name but loses its contents: a
  record becomes a declaration only, a typedef names the type it finally
  stands for, and whatever only the runtime's internals reached is dropped.
  The layout of a record of ours that holds a runtime type (its size, the
  offset and type name of each member) is still described; the size of the
  runtime type itself is not, and is pinned by the tests instead;
- source locations go, each translation unit's path is made relative to ROOT,
  and the declarations of each scope are put in the order of their names.
"""
import sys
import xml.etree.ElementTree as ET

RECORDS = ("class-decl", "union-decl")
TYPES = RECORDS + ("enum-decl", "typedef-decl", "type-decl", "pointer-type-def",
                   "reference-type-def", "qualified-type-def", "array-type-def",
                   "function-type")
DECLS = ("function-decl", "var-decl")
REFERENCES = ("type-id", "naming-typedef-id")
LOCATION = ("filepath", "line", "column")


# Where the library's own declarations live (the platform's stand-ins
# included); a type declared anywhere else belongs to a runtime.
OWN_DIRS = ("include/", "src/", "platform/")


def is_own(element, root):
    return element.get("filepath", "").startswith(tuple(root + d for d in OWN_DIRS))


def is_runtime(element, root):
    return element.get("filepath") is not None and not is_own(element, root)


def reduce_corpus(corpus, root):
    parents = {child: parent for parent in corpus.iter() for child in parent}
    by_id = {e.get("id"): e for e in corpus.iter() if e.tag in TYPES and e.get("id")}

    def runtime(element):
        return is_runtime(element, root)

    # A runtime typedef names what it finally stands for, past the runtime's
    # internal names (uint32_t is unsigned int, not __uint32_t); one that
    # stands for a runtime record is that record under the typedef's name
    # (std::string, not std::__cxx11::basic_string<...>).
    def final(typedef):
        target = typedef
        while target is not None and target.tag == "typedef-decl" and runtime(target):
            target = by_id.get(target.get("type-id"))
        return target

    for typedef in list(corpus.iter("typedef-decl")):
        if runtime(typedef):
            target = final(typedef)
            if target is not None and target.tag in RECORDS and runtime(target):
                typedef.tag = "class-decl"
                del typedef.attrib["type-id"]
            elif target is not None:
                typedef.set("type-id", target.get("id"))

    # What stays: everything of ours and whatever it names, transitively; of a
    # runtime record only the record itself (and the records around it).
    def own(element):
        if element.tag in TYPES:
            return is_own(element, root)
        if element.tag in DECLS:
            return is_own(element, root) or element.get("elf-symbol-id") is not None
        return False

    kept = set()
    pending = [e for e in corpus.iter() if own(e)]
    while pending:
        element = pending.pop()
        if element in kept:
            continue
        kept.add(element)
        if not (element.tag in RECORDS and runtime(element)):
            for node in element.iter():
                for attribute in REFERENCES:
                    target = by_id.get(node.get(attribute))
                    if target is not None and target not in kept:
                        pending.append(target)
        parent = parents.get(element)
        while parent is not None:
            if parent.tag in RECORDS:
                pending.append(parent)
            parent = parents.get(parent)

    def holds_kept(element):
        return any(node in kept for node in element.iter())

    def prune(element):
        for child in list(element):
            if (child.tag in TYPES or child.tag in DECLS) and child not in kept:
                element.remove(child)
                continue
            if child.tag in RECORDS and runtime(child):
                opaque(child, holds_kept)
            if child.tag not in TYPES or runtime(child):
                prune(child)
            if child.tag == "namespace-decl" and len(child) == 0:
                element.remove(child)

    prune(corpus)


def opaque(record, holds_kept):
    """Keeps of a runtime record its name, its identity and the types declared
    in it that the interface names."""
    for child in list(record):
        if child.tag != "member-type" or not holds_kept(child):
            record.remove(child)
    for name in ("size-in-bits", "alignment-in-bits", "naming-typedef-id"):
        record.attrib.pop(name, None)
    record.set("is-declaration-only", "yes")


def strip_locations(tree, root):
    for element in tree.iter():
        for name in LOCATION:
            element.attrib.pop(name, None)
    for unit in tree.iter("abi-instr"):
        path = unit.get("path", "")
        if path.startswith(root):
            unit.set("path", path[len(root):])


def order_scopes(scope):
    """Gives every scope one namespace of each name and its declarations in
    the order of their names. abidw orders them by source location, which
    depends on where the tree and the runtime's headers are."""
    namespaces = {}
    for child in list(scope):
        if child.tag != "namespace-decl":
            continue
        first = namespaces.setdefault(child.get("name"), child)
        if first is not child:
            first.extend(list(child))
            scope.remove(child)
    children = sorted(scope, key=lambda e: (e.get("name", ""), e.tag, e.get("mangled-name", ""),
                                            e.get("id", "")))
    scope[:] = children
    for child in children:
        if child.tag == "namespace-decl":
            order_scopes(child)


def quote(value):
    for character, entity in (("&", "&amp;"), ("<", "&lt;"), (">", "&gt;"), ("'", "&apos;")):
        value = value.replace(character, entity)
    return f"'{value}'"


def write(element, out, depth=0):
    """Writes in abidw's own style (two-space indent, single quotes), so that a
    reduced description reads like an abidw one."""
    attributes = "".join(f" {name}={quote(value)}" for name, value in element.attrib.items())
    indent = "  " * depth
    if len(element) == 0:
        out.write(f"{indent}<{element.tag}{attributes}/>\n")
        return
    out.write(f"{indent}<{element.tag}{attributes}>\n")
    for child in element:
        write(child, out, depth + 1)
    out.write(f"{indent}</{element.tag}>\n")


def main():
    root, source, target = sys.argv[1:]
    root = root.rstrip("/") + "/"
    tree = ET.parse(source).getroot()
    reduce_corpus(tree, root)
    for unit in tree.iter("abi-instr"):
        order_scopes(unit)
    strip_locations(tree, root)
    with open(target, "w", encoding="utf-8") as out:
        write(tree, out)


if __name__ == "__main__":
    main()
