#!/usr/bin/env python3
"""Checks the component manifest bundle.json against BUILD.gn and include/.

Every component that BUILD.gn names in external_deps or public_external_deps
is declared in deps.components (and no other), the inner kit's header_files
are exactly the public headers of include/ and exist under its header_base
(the SDK of an independent build copies them from there), the labels name the
library's target at the component's destPath, each entry of the test list is
a target of a BUILD.gn of ours, bundle.json's version is that of the numbers
of include/TaluvoVersion.h (the one place it is written, which the CMake
project takes), the part and subsystem names agree, and no other bundle.json
lies where the platform's part scanner looks.
"""
import json
import os
import pathlib
import re
import sys

ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
REQUIRED_TOP = ["name", "description", "version", "license", "publishAs", "segment", "component"]
SCANNER_SKIPS = {".git", ".gitee", ".github", "doc", "docs", "node_modules"}
REQUIRED_COMPONENT = ["name", "subsystem", "adapted_system_type", "rom", "ram", "deps", "build"]


def gn_string_variables(text):
    return dict(re.findall(r'^\s*(\w+) = "([^"]*)"\s*$', text, re.M))


def gn_list(text, name):
    match = re.search(r"\b%s = \[(.*?)\]" % name, text, re.S)
    if match is None:
        raise SystemExit("BUILD.gn has no %s" % name)
    variables = gn_string_variables(text)
    entries = []
    for item in re.findall(r'"[^"]*"|\b\w+\b', match.group(1)):
        entries.append(item.strip('"') if item.startswith('"') else variables[item])
    return entries


def main():
    bundle = json.loads((ROOT / "bundle.json").read_text())
    build_gn = (ROOT / "BUILD.gn").read_text()
    failures = []

    def expect(condition, message):
        if not condition:
            failures.append(message)

    for key in REQUIRED_TOP:
        expect(key in bundle, "bundle.json lacks %s" % key)
    component = bundle["component"]
    for key in REQUIRED_COMPONENT:
        expect(key in component, "bundle.json lacks component.%s" % key)
    expect(bundle["publishAs"] == "code-segment", "publishAs is not code-segment")
    expect(component["adapted_system_type"] == ["standard"], "adapted_system_type is not [\"standard\"]")

    deps = gn_list(build_gn, "external_deps") + gn_list(build_gn, "public_external_deps")
    used = {dep.split(":")[0] for dep in deps}
    declared = set(component["deps"]["components"])
    expect(used <= declared, "external_deps components not declared: %s" % sorted(used - declared))
    expect(declared <= used, "declared components BUILD.gn does not use: %s" % sorted(declared - used))

    version_header = ROOT / "include" / "TaluvoVersion.h"
    numbers = dict(re.findall(r"^#define TALUVO_VERSION_(MAJOR|MINOR|PATCH) (\d+)$",
                              version_header.read_text() if version_header.is_file() else "", re.M))
    header_version = ".".join(numbers.get(part, "?") for part in ("MAJOR", "MINOR", "PATCH"))
    expect(bundle["version"] == header_version,
           "version %s differs from include/TaluvoVersion.h's %s" % (bundle["version"], header_version))

    variables = gn_string_variables(build_gn)
    expect(variables.get("part_name") == component["name"], "part_name differs from component.name")
    expect(variables.get("subsystem_name") == component["subsystem"], "subsystem_name differs from component.subsystem")

    target = re.search(r'ohos_shared_library\("(\w+)"\)', build_gn).group(1)
    label = "//%s:%s" % (bundle["segment"]["destPath"], target)
    build = component["build"]
    expect(build["sub_component"] == [label], "sub_component is not [%s]" % label)
    kits = build["inner_kits"]
    expect([kit["name"] for kit in kits] == [label], "inner_kits do not name %s" % label)
    header = kits[0]["header"]
    expect(header["header_base"] == "//%s/include" % bundle["segment"]["destPath"], "header_base is not include/")
    public = sorted(path.name for path in (ROOT / "include").glob("*.h"))
    listed = sorted(header["header_files"])
    expect(listed == public, "header_files %s differ from the public headers %s" % (listed, public))
    base = ROOT / header["header_base"][len("//%s/" % bundle["segment"]["destPath"]):]
    missing = [name for name in listed if not (base / name).is_file()]
    expect(not missing, "header_files not under header_base: %s" % missing)

    prefix = "//%s" % bundle["segment"]["destPath"]
    for test in build.get("test", []):
        directory, _, name = test.partition(":")
        build_file = ROOT / directory[len(prefix):].lstrip("/") / "BUILD.gn"
        defined = (directory.startswith(prefix) and build_file.is_file() and
                   re.search(r'^\w+\("%s"\)' % re.escape(name), build_file.read_text(), re.M))
        expect(defined, "test %s is not a target of a BUILD.gn of ours" % test)

    # The platform's part scanner registers every bundle.json under the
    # component's folder but these, each as a part of its own.
    manifests = []
    for directory, folders, files in os.walk(ROOT):
        folders[:] = [folder for folder in folders if folder not in SCANNER_SKIPS]
        manifests += [pathlib.Path(directory, name).relative_to(ROOT) for name in files if name == "bundle.json"]
    expect(manifests == [pathlib.Path("bundle.json")],
           "the checkout has other manifests the part scanner would register: %s" %
           sorted(str(m) for m in manifests if m != pathlib.Path("bundle.json")))

    for failure in failures:
        print("bundle.json: " + failure)
    if failures:
        return 1
    print("bundle.json agrees with BUILD.gn and include/ (%d components, %d headers)" % (len(declared), len(public)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
