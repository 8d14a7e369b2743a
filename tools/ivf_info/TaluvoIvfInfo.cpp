// taluvo-ivf-info: walks an IVF file with the library's reader the way a codec
// module does and reports the file header, each frame (timestamp, offset,
// size, key frame) and a summary, as text or as one JSON document, or the
// header and summary alone; or one line per frame with its payload's CRC-32,
// for comparing dumps; or copies a range of frames into a new file through
// the library's writer. Exit status 0 for a file read to its end (and a
// complete copy), 1 for a file that cannot be read, is not an IVF file, or
// ends early or at an invalid frame, for a copy that is not complete, for
// output that cannot be written and when memory runs out, 2 for a usage error.
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "IvfReport.h"
#include "LibraryLog.h"
#include "StandardInputCopy.h"
#include "TaluvoVersion.h"

namespace {

constexpr const char *TOOL_NAME = "taluvo-ivf-info";
constexpr int EXIT_FAULT = 1;
constexpr int EXIT_USAGE = 2;
// The writer's frame count is 32 bits wide; a range ends below its limit.
constexpr uint64_t LAST_FRAME_INDEX = 0xFFFFFFFEu;

struct Options {
    bool json = false;
    bool summary = false;  // header and summary only
    bool checksums = false;
    bool verbose = false;
    bool copy = false;  // --frames given
    uint64_t first = 0;
    uint64_t last = 0;
    std::string output;
    std::string path;
};

void PrintUsage(FILE *to) {
    std::fprintf(to,
                 "usage: %s [--json] [--summary | --checksums] [--verbose] [--] FILE\n"
                 "       %s --frames A-B --output OUT.ivf [--verbose] [--] FILE\n",
                 TOOL_NAME, TOOL_NAME);
}

void PrintHelp() {
    PrintUsage(stdout);
    std::printf(
        "\n"
        "Walks an IVF file with the libtaluvobase reader, as a codec module reads it, and\n"
        "prints the file header, one line per frame (timestamp, offset, payload size, and\n"
        "\", key frame\" for the key frames of VP80, VP90 and AV01 streams) and a summary:\n"
        "frame count and sizes, duration and bitrate, and whether the frame count the\n"
        "header claims was found. FILE - reads standard input (a pipe, say), with the\n"
        "same output as for the file. The walk covers the file as large as it was when\n"
        "the walk began.\n"
        "\n"
        "  --summary       the file header and the summary only\n"
        "  --json          one JSON document on standard output (formatVersion, file,\n"
        "                  header, frames, summary, warnings, error) instead of text;\n"
        "                  bytes of the file name that are not UTF-8 show as U+FFFD;\n"
        "                  with --summary, without frames\n"
        "  --checksums     only one line per frame: index, timestamp, payload size and\n"
        "                  the payload's CRC-32 (that of gzip and PNG, in hexadecimal),\n"
        "                  for comparing two dumps with diff; with --json, a \"crc32\"\n"
        "                  in each frame\n"
        "  --frames A-B    copy frames A to B (0-based, inclusive) into OUT.ivf through\n"
        "  --output OUT.ivf  the library's writer, with FILE's header fields and the\n"
        "                  number of frames copied as its frame count; a warning names\n"
        "                  the key frame before A when A is not a key frame\n"
        "  --verbose       also show the library's own log lines on standard error\n"
        "  --help          this text\n"
        "  --version       the tool's and the loaded library's versions\n"
        "  --              the end of the options (for a FILE that starts with -)\n"
        "\n"
        "An option's value follows it as the next argument or after \"=\" (--frames=0-9).\n"
        "\n"
        "Exit status: 0 when the file was read to its end (for a copy: when every frame\n"
        "of the range was copied), 1 when it cannot be read, is not an IVF file or ends\n"
        "early or at an invalid frame, when a copy is not complete, standard output\n"
        "cannot be written or memory runs out, 2 for a usage error.\n");
}

int UsageError(const std::string &why) {
    std::fprintf(stderr, "%s: %s\n", TOOL_NAME, why.c_str());
    PrintUsage(stderr);
    return EXIT_USAGE;
}

// A decimal frame index no greater than LAST_FRAME_INDEX.
bool ParseIndex(const std::string &text, uint64_t &index) {
    const char *end = text.data() + text.size();
    const auto parsed = std::from_chars(text.data(), end, index);
    return !text.empty() && parsed.ec == std::errc() && parsed.ptr == end && index <= LAST_FRAME_INDEX;
}

// "A-B" with A <= B.
bool ParseRange(const std::string &text, Options &options) {
    const size_t dash = text.find('-');
    return dash != std::string::npos && ParseIndex(text.substr(0, dash), options.first) &&
           ParseIndex(text.substr(dash + 1), options.last) && options.first <= options.last;
}

// Parses the arguments into options; -1 when the run goes on, else the exit
// status (after --help, --version or a usage error). An option's value is
// either the next argument or follows "=" in the same one; "--" ends the
// options, so that a FILE may start with "-".
int ParseArguments(int argc, char **argv, Options &options) {
    bool pathGiven = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            if (arg == "--") {
                optionsEnded = true;
                continue;
            }
            std::string value;
            bool hasValue = false;
            const size_t equals = arg.find('=');
            if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
                value = arg.substr(equals + 1);
                arg.resize(equals);
                hasValue = true;
            }
            const bool takesValue = arg == "--frames" || arg == "--output";
            if (hasValue && !takesValue) {
                return UsageError(arg + " takes no value");
            }
            if (takesValue && !hasValue && i + 1 < argc) {
                value = argv[++i];
                hasValue = true;
            }
            if (arg == "--help" || arg == "-h") {
                PrintHelp();
                return 0;
            }
            if (arg == "--version") {
                std::printf("%s %s (libtaluvobase %s)\n", TOOL_NAME, TALUVO_VERSION_STRING,
                            Vendor::Taluvo::GetLibraryVersion());
                return 0;
            }
            if (arg == "--json") {
                options.json = true;
            } else if (arg == "--summary") {
                options.summary = true;
            } else if (arg == "--checksums") {
                options.checksums = true;
            } else if (arg == "--verbose") {
                options.verbose = true;
            } else if (arg == "--frames") {
                if (!hasValue || !ParseRange(value, options)) {
                    return UsageError("--frames takes A-B, frame indexes from 0 with A <= B");
                }
                options.copy = true;
            } else if (arg == "--output") {
                if (!hasValue || value.empty()) {
                    return UsageError("--output takes a file name");
                }
                options.output = value;
            } else {
                return UsageError("unknown option " + arg + " (a FILE that starts with - goes after --)");
            }
        } else if (pathGiven) {
            return UsageError("one FILE only");
        } else {
            options.path = arg;
            pathGiven = true;
        }
    }
    if (!pathGiven) {
        return UsageError("no FILE given");
    }
    if (options.copy != !options.output.empty()) {
        return UsageError("--frames and --output go together");
    }
    if (options.copy && (options.json || options.checksums || options.summary)) {
        return UsageError("--frames copies; it does not take --json, --summary or --checksums");
    }
    if (options.summary && options.checksums) {
        return UsageError("--summary and --checksums are different modes; choose one");
    }
    return -1;
}

// True when both paths name one existing file.
bool SameFile(const std::string &a, const std::string &b) {
    struct stat first {};
    struct stat second {};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

int Walk(const Options &options) {
    IvfInfo::StandardInputCopy input;
    std::string path = options.path;
    if (path == "-") {
        std::string error;
        if (!input.Make(error)) {
            IvfInfo::ToStandardError("-", error);
            return EXIT_FAULT;
        }
        path = input.Path();
    }
    if (options.copy && SameFile(path, options.output)) {
        IvfInfo::ToStandardError(options.output, "is FILE itself; the copy needs a file of its own");
        return EXIT_FAULT;
    }
    IvfInfo::ShowLibraryLog(options.verbose);
    std::unique_ptr<IvfInfo::IvfWalkListener> report;
    IvfInfo::CopyReport *copy = nullptr;
    if (options.copy) {
        auto copyReport =
            std::make_unique<IvfInfo::CopyReport>(options.path, options.output, options.first, options.last);
        copy = copyReport.get();
        report = std::move(copyReport);
    } else if (options.json) {
        report = std::make_unique<IvfInfo::JsonReport>(options.path, options.checksums, !options.summary);
    } else if (options.checksums) {
        report = std::make_unique<IvfInfo::ChecksumReport>(options.path);
    } else {
        report = std::make_unique<IvfInfo::TextReport>(options.path, !options.summary);
    }
    IvfInfo::IvfWalkOptions walkOptions;
    walkOptions.checksums = options.checksums;
    const bool walked = IvfInfo::WalkIvfFile(path, *report, walkOptions);
    return walked && (copy == nullptr || copy->Complete()) ? 0 : EXIT_FAULT;
}

// Standard output, written to its end: a write that failed on the way (a full
// disk, say) fails the run with one message.
int FinishOutput(int status) {
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && std::ferror(stdout) == 0) {
        return status;
    }
    // The reason is known when this last write failed; an earlier one's is not.
    std::fprintf(stderr, "%s: cannot write to standard output%s%s\n", TOOL_NAME, flushed ? "" : ": ",
                 flushed ? "" : std::strerror(errno));
    return EXIT_FAULT;
}

}  // namespace

// Allocation failure anywhere ends the run with one line; the reports are
// gone by then, so a copy in progress was closed as a stream of the frames it
// holds.
int main(int argc, char **argv) {
    try {
        Options options;
        const int status = ParseArguments(argc, argv, options);
        return FinishOutput(status >= 0 ? status : Walk(options));
    } catch (const std::bad_alloc &) {
        std::fflush(stdout);
        std::fputs("taluvo-ivf-info: out of memory\n", stderr);
        return EXIT_FAULT;
    }
}
