#!/usr/bin/env python3
"""Compiles small modules against the public headers as a vendor module does
(-fno-exceptions -fno-rtti, the library's usage requirements, -Wall -Wextra
-Werror), once with each compiler given, and checks that each case compiles,
or fails with the diagnostic it names.

check-compiles.py --compiler "g++" --compiler "clang++ -stdlib=libc++"
    --include DIR... --log-include DIR --flag FLAG... --header HEADER...

The log service's headers (--log-include) come in as system headers with gcc,
which does not know their os_log format kind, and as -I with clang, as the
device passes them. A compiler that is not installed, or cannot build a plain
program with the runtime it is given (clang++ without libc++, say), is skipped
with exit status 77 and a line that says why, when it is the only one given.
"""
import argparse
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

# Uses of the templates the public headers define, so that a construct the
# compiler refuses without exceptions is instantiated, not only parsed.
INSTANTIATIONS = """
#include <string>
#include "MediaMeta.h"
namespace {
struct Copied {  // a copy that may run out of memory
    std::string text;
};
int Use() {
    auto number = Vendor::Taluvo::MakeSharedNoThrow<int>(1);
    auto meta = Vendor::Taluvo::MediaMeta::Create();
    CHECK_NULL_RETURN_VAL(meta, -1);
    Vendor::Taluvo::MediaLiteAny any;
    Copied copied;
    if (!any.SetValue(copied) || !any.GetValue(copied)) {
        return -1;
    }
    std::string text = "t";
    CHECK_RETURN_VAL(!meta->SetValue("k", text) || !meta->GetValue("k", text), -1);
    return number != nullptr ? *number : 0;
}
}  // namespace
int (*gUse)() = Use;
"""

# (name, source, None when it must compile, else a text the compiler's
# diagnostics must hold)
FORMAT_MISMATCH = "log format does not match its arguments"
CASES = [
    ("matching log calls and checks",
     '#include "VideoLog.h"\n#include <cstdint>\n'
     "int Matching(const char *key, uint64_t big, uint32_t small, double ratio, size_t count) {\n"
     '    VIDEO_LOGE("key %{public}s big %{public}llu", key, static_cast<unsigned long long>(big));\n'
     '    VIDEO_LOGW("small %{public}u ratio %{public}.3f count %{public}zu", small, ratio, count);\n'
     '    VIDEO_LOGI("no arguments, 100%%");\n'
     '    VIDEO_LOGI("%{public}-5d|%{public}.*s|%{public}#x", -1, 2, key, 255u);\n'
     "    CHECK_NULL_RETURN_VAL(key, -1);\n"
     "    CHECK_RETURN_VAL(count == 0, -3);\n"
     "    return 0;\n"
     "}\n", None),
    ("a 64-bit value for %{public}d",
     '#include "VideoLog.h"\n#include <cstdint>\n'
     'void Mismatch() { VIDEO_LOGE("big %{public}d", uint64_t{1}); }\n', FORMAT_MISMATCH),
    ("a number for %{public}s",
     '#include "VideoLog.h"\n'
     'void Mismatch() { VIDEO_LOGE("name %{public}s", 5); }\n', FORMAT_MISMATCH),
    ("a scoped enumeration narrower than int for %{public}d",
     '#include "VideoLog.h"\n#include <cstdint>\nenum class Small : uint8_t { ONE = 1 };\n'
     'void Mismatch() { VIDEO_LOGE("small %{public}d", Small::ONE); }\n', FORMAT_MISMATCH),
    ("an argument too few",
     '#include "VideoLog.h"\n'
     'void Mismatch() { VIDEO_LOGW("%{public}s:%{public}d", "file"); }\n', FORMAT_MISMATCH),
    ("an argument too many",
     '#include "VideoLog.h"\n'
     'void Mismatch() { VIDEO_LOGI("%{public}d", 1, 2); }\n', FORMAT_MISMATCH),
    ("a module's own LOG_TAG after the headers, without #undef",
     '#include "MediaMeta.h"\n#define LOG_TAG "MyModule"\n', "LOG_TAG"),
    ("a module's own LOG_TAG and LOG_DOMAIN after #undef",
     '#include "MediaMeta.h"\n#undef LOG_TAG\n#undef LOG_DOMAIN\n'
     '#define LOG_TAG "MyModule"\n#define LOG_DOMAIN 0xD002B91\n'
     "static_assert(LOG_DOMAIN == 0xD002B91, \"own domain\");\n", None),
]


def compile_source(compiler, options, source, workdir):
    path = os.path.join(workdir, "unit.cpp")
    with open(path, "w") as unit:
        unit.write(source)
    command = shlex.split(compiler) + options + ["-fsyntax-only", path]
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return result.returncode == 0, result.stdout


SKIPPED = 77


def unusable(compiler, workdir):
    """Why compiler cannot build a plain program here, or None."""
    words = shlex.split(compiler)
    if shutil.which(words[0]) is None:
        return "%s is not installed" % words[0]
    compiled, output = compile_source(compiler, ["-std=c++17"], "#include <string>\nint main() {}\n", workdir)
    if not compiled:
        return "%s cannot compile a plain program:\n%s" % (compiler, output)
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--compiler", action="append", required=True)
    parser.add_argument("--include", action="append", default=[])
    parser.add_argument("--log-include", required=True)
    parser.add_argument("--flag", action="append", default=[])
    parser.add_argument("--header", action="append", default=[])
    args = parser.parse_args()

    cases = list(CASES)
    for header in args.header:
        cases.append(("%s without exceptions" % os.path.basename(header),
                      '#include "%s"\n#include "%s"\n' % (header, header), None))
    cases.append(("the headers' templates instantiated without exceptions", INSTANTIATIONS, None))

    failures = 0
    with tempfile.TemporaryDirectory() as workdir:
        for compiler in args.compiler:
            reason = unusable(compiler, workdir)
            if reason is not None:
                print("skipped: %s" % reason)
                if len(args.compiler) == 1:
                    return SKIPPED
                failures += 1
                continue
            gcc = "clang" not in compiler
            options = ["-std=c++17", "-fno-exceptions", "-fno-rtti"] + args.flag
            options += ["-Wall", "-Wextra", "-Werror"]
            options += ["-I" + include for include in args.include]
            options += ["-isystem", args.log_include] if gcc else ["-I" + args.log_include]
            for name, source, diagnostic in cases:
                compiled, output = compile_source(compiler, options, source, workdir)
                if diagnostic is None:
                    good = compiled
                else:
                    good = not compiled and diagnostic in output
                print("%s %s: %s" % ("ok  " if good else "FAIL", compiler, name))
                if not good:
                    failures += 1
                    expected = "compiles" if diagnostic is None else "fails with '%s'" % diagnostic
                    print("  expected: it %s; the compiler said:\n%s" % (expected, output or "  (nothing)"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
