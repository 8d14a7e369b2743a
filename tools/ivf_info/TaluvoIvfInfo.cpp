// taluvo-ivf-info: walks an IVF file with the library's reader the way a codec
// module does and reports the file header, each frame (timestamp, offset,
// size) and a summary, as text or as one JSON document; or one line per frame
// with its payload's CRC-32, for comparing dumps; or copies a range of frames
// into a new file through the library's writer. Exit status 0 for a file read
// to its end (and a complete copy), 1 for a file that cannot be read, is not an
// IVF file, or ends early or at an invalid frame, for a copy that is not
// complete and for output that cannot be written, 2 for a usage error.
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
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
                 "usage: %s [--json] [--checksums] [--verbose] FILE\n"
                 "       %s --frames A-B --output OUT.ivf [--verbose] FILE\n",
                 TOOL_NAME, TOOL_NAME);
}

void PrintHelp() {
    PrintUsage(stdout);
    std::printf(
        "\n"
        "Walks an IVF file with the libtaluvobase reader, as a codec module reads it, and\n"
        "prints the file header, one line per frame (timestamp, offset, payload size) and\n"
        "a summary that says whether the frame count the header claims was found. FILE -\n"
        "reads standard input (a pipe, say), with the same output as for the file. The\n"
        "walk covers the file as large as it was when the walk began.\n"
        "\n"
        "  --json          one JSON document on standard output (file, header, frames,\n"
        "                  summary, warnings, error) instead of text; bytes of the file\n"
        "                  name that are not UTF-8 show as U+FFFD\n"
        "  --checksums     only one line per frame: index, timestamp, payload size and\n"
        "                  the payload's CRC-32 (that of gzip and PNG, in hexadecimal),\n"
        "                  for comparing two dumps with diff; with --json, a \"crc32\"\n"
        "                  in each frame\n"
        "  --frames A-B    copy frames A to B (0-based, inclusive) into OUT.ivf through\n"
        "  --output OUT.ivf  the library's writer, with FILE's header fields and the\n"
        "                  number of frames copied as its frame count\n"
        "  --verbose       also show the library's own log lines on standard error\n"
        "  --help          this text\n"
        "  --version       the tool's and the loaded library's versions\n"
        "\n"
        "Exit status: 0 when the file was read to its end (for a copy: when every frame\n"
        "of the range was copied), 1 when it cannot be read, is not an IVF file or ends\n"
        "early or at an invalid frame, when a copy is not complete or standard output\n"
        "cannot be written, 2 for a usage error.\n");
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
// status (after --help, --version or a usage error).
int ParseArguments(int argc, char **argv, Options &options) {
    bool pathGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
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
        } else if (arg == "--checksums") {
            options.checksums = true;
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--frames") {
            if (!hasValue || !ParseRange(argv[++i], options)) {
                return UsageError("--frames takes A-B, frame indexes from 0 with A <= B");
            }
            options.copy = true;
        } else if (arg == "--output") {
            if (!hasValue || std::strlen(argv[i + 1]) == 0) {
                return UsageError("--output takes a file name");
            }
            options.output = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            return UsageError("unknown option " + arg);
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
    if (options.copy && (options.json || options.checksums)) {
        return UsageError("--frames copies; it does not take --json or --checksums");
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
        report = std::make_unique<IvfInfo::JsonReport>(options.path, options.checksums);
    } else if (options.checksums) {
        report = std::make_unique<IvfInfo::ChecksumReport>(options.path);
    } else {
        report = std::make_unique<IvfInfo::TextReport>(options.path);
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

int main(int argc, char **argv) {
    Options options;
    const int status = ParseArguments(argc, argv, options);
    return FinishOutput(status >= 0 ? status : Walk(options));
}
