#!/usr/bin/env python3
"""Compiles small modules against the public headers as a vendor module does
(-fno-exceptions -fno-rtti, its own -Wall -Wextra -Wpedantic -Werror, the
include folders and nothing else), at C++17 and C++20 with each compiler
given, and checks that each case compiles, or fails with the diagnostic it
names.

check-compiles.py --compiler "g++" --compiler "clang++ -stdlib=libc++"
    --include DIR... --platform-include DIR... --log-include DIR
    --header HEADER...

The platform's headers (--platform-include) come in as system headers: they
are not ours to make pedantic (buffer_handle.h ends its record with a
zero-length array). The log service's headers (--log-include) come in as
system headers with gcc, which does not know their os_log format kind, and as
-I with clang, as the device passes them. A compiler that is not installed, or cannot build a plain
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

# A module's use of the headers, so that what the compiler refuses without
# exceptions or type information is instantiated, not only parsed: the
# container's stores and reads of each supported type (also through the holder
# and with the spellings that forwarding code passes), iteration, the dump, the
# message thread's calls, and the non-throwing maker.
INSTANTIATIONS = """
#include <cstdint>
#include <memory>
#include <string>
#include "MediaMeta.h"
#include "MsgThread.h"
namespace {
using Vendor::Taluvo::MediaMeta;
struct Held : MediaMeta::MetaBase {};
template <typename T>
bool RoundTrip(MediaMeta &meta, const char *key, const T &value) {
    T out{};
    Vendor::Taluvo::MediaLiteAny any;
    return meta.SetValue(key, value) && meta.GetValue(key, out) && meta.SetValue<const T &>(key, value) &&
           meta.GetValue<T &>(key, out) && any.SetValue(value) && any.GetValue(out);
}
bool StoresAndReads(MediaMeta &meta) {
    int marker = 0;
    return RoundTrip(meta, "bool", true) && RoundTrip(meta, "int8", int8_t{-8}) &&
           RoundTrip(meta, "uint8", uint8_t{8}) && RoundTrip(meta, "int16", int16_t{-16}) &&
           RoundTrip(meta, "uint16", uint16_t{16}) && RoundTrip(meta, "int32", int32_t{-32}) &&
           RoundTrip(meta, "uint32", uint32_t{32}) && RoundTrip(meta, "int64", int64_t{-64}) &&
           RoundTrip(meta, "uint64", uint64_t{64}) && RoundTrip(meta, "float", 1.5f) &&
           RoundTrip(meta, "double", 2.5) && RoundTrip(meta, "pointer", static_cast<void *>(&marker)) &&
           RoundTrip(meta, "string", std::string("text")) &&
           RoundTrip(meta, "fraction", MediaMeta::Fraction{30000, 1001}) &&
           RoundTrip(meta, "rect", MediaMeta::Rect{0, 0, 1920, 1080}) &&
           RoundTrip(meta, "object", std::shared_ptr<MediaMeta::MetaBase>(std::make_shared<Held>()));
}
int Use() {
    auto number = Vendor::Taluvo::MakeSharedNoThrow<int>(1);
    auto meta = MediaMeta::Create();
    CHECK_NULL_RETURN_VAL(meta, -1);
    CHECK_RETURN_VAL(!StoresAndReads(*meta), -1);
    size_t keys = 0;
    for (auto it = meta->begin(); it != meta->end(); ++it) {
        keys += it.key().empty() || it.value() == nullptr ? 0 : 1;
    }
    CHECK_RETURN_VAL(keys != 16 || meta->ToString().empty(), -1);
    Vendor::Taluvo::MsgThread thread;
    thread.RegisterHandler(1, [](std::shared_ptr<MediaMeta> &in) { return in->SetValue("seen", true) ? 0 : -1; });
    thread.SetSlowHandlerThreshold(100);
    CHECK_RETURN_VAL(thread.CreatThread("HeaderCheck") != 0, -1);
    meta->SetValue("msg", uint32_t{1});
    std::shared_ptr<MediaMeta> reply;
    int32_t result = thread.SendMsg(meta, reply) + thread.SendMsg(meta, reply, 10) + thread.PostMsg(meta) +
                     thread.PostMsg(meta, 5) + thread.RemoveMsgs(1) + (thread.HasMsgs(1) ? 1 : 0);
    VIDEO_LOGI("dump %{public}s", thread.Dump().c_str());
    result += thread.DestroyThread();
    return number != nullptr ? *number + result : result;
}
}  // namespace
int (*gUse)() = Use;
"""

# The holder of a type of the module's own names that type with typeid: without
# type information, one message says so.
OWN_TYPE_IN_HOLDER = """
#include <string>
#include "MediaMeta.h"
struct Own {
    std::string text;
};
bool HoldOwn(Vendor::Taluvo::MediaLiteAny &any) {
    Own own;
    return any.SetValue(own) && any.GetValue(own);
}
"""
RTTI_MESSAGE = "only in code built with RTTI (-frtti)"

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
    ("log calls as module code writes them: a lambda, a bit-field, long and long long",
     '#include "VideoLog.h"\n#include <cinttypes>\n#include <cstdint>\n'
     "struct Flags {\n    uint64_t small : 4;\n    uint64_t wide : 40;\n};\n"
     "void Written(const Flags &flags, int64_t pts, long long total) {\n"
     '    VIDEO_LOGI("size %{public}d", [&flags] { return static_cast<int>(flags.small); }());\n'
     '    VIDEO_LOGI("small %{public}d wide %{public}lu", flags.small, flags.wide);\n'
     '    VIDEO_LOGI("pts %{public}" PRId64 " total %{public}lld", pts, total);\n'
     "}\n", None),
    ("a bit-field of 4 bits for %{public}lu (it is passed as an int)",
     '#include "VideoLog.h"\n#include <cstdint>\nstruct Flags {\n    uint64_t small : 4;\n};\n'
     'void Mismatch(const Flags &flags) { VIDEO_LOGE("small %{public}lu", flags.small); }\n',
     FORMAT_MISMATCH),
    ("an int64_t for %{public}lld (it is long)",
     '#include "VideoLog.h"\n#include <cstdint>\n'
     'void Mismatch(int64_t pts) { VIDEO_LOGE("pts %{public}lld", pts); }\n', FORMAT_MISMATCH),
    ("a long long for %{public}ld",
     '#include "VideoLog.h"\n'
     'void Mismatch(long long total) { VIDEO_LOGE("total %{public}ld", total); }\n', FORMAT_MISMATCH),
    ("the mismatch named by its argument's position",
     '#include "VideoLog.h"\n'
     'void Mismatch(const char *name) { VIDEO_LOGE("%{public}s %{public}d %{public}s", name, 1, 2); }\n',
     "VideoLogFormatMismatchAtArgument<3>"),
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


STANDARDS = ["c++17", "c++20"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--compiler", action="append", required=True)
    parser.add_argument("--include", action="append", default=[])
    parser.add_argument("--platform-include", action="append", default=[])
    parser.add_argument("--log-include", required=True)
    parser.add_argument("--header", action="append", default=[])
    args = parser.parse_args()

    cases = list(CASES)
    for header in args.header:
        cases.append((os.path.basename(header), '#include "%s"\n#include "%s"\n' % (header, header), None))
    cases.append(("a module's use of the headers' templates", INSTANTIATIONS, None))
    cases.append(("a holder of the module's own type", OWN_TYPE_IN_HOLDER, RTTI_MESSAGE))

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
            common = ["-fno-exceptions", "-fno-rtti", "-Wall", "-Wextra", "-Wpedantic", "-Werror"]
            common += ["-I" + include for include in args.include]
            common += ["-isystem" + include for include in args.platform_include]
            common += ["-isystem", args.log_include] if gcc else ["-I" + args.log_include]
            for standard in STANDARDS:
                options = ["-std=" + standard] + common
                for name, source, diagnostic in cases:
                    compiled, output = compile_source(compiler, options, source, workdir)
                    if diagnostic is None:
                        good = compiled
                    else:
                        good = not compiled and diagnostic in output
                    print("%s %s -std=%s: %s" % ("ok  " if good else "FAIL", compiler, standard, name))
                    if not good:
                        failures += 1
                        expected = "compiles" if diagnostic is None else "fails with '%s'" % diagnostic
                        print("  expected: it %s; the compiler said:\n%s" % (expected, output or "  (nothing)"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
