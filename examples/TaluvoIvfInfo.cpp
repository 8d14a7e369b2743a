// taluvo-ivf-info [--json] [--verbose] FILE: walks an IVF file with the
// library's reader the way a codec module does and reports the file header,
// each frame (timestamp, offset, size) and a summary, as text or as one JSON
// document. Exit status 0 for a file read to its end, 1 for a file that cannot
// be read, is not an IVF file, or ends early or at an invalid frame, 2 for a
// usage error.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "TaluvoVersion.h"
#include "ivf_info/IvfReport.h"
#include "ivf_info/LibraryLog.h"

namespace {

constexpr const char *TOOL_NAME = "taluvo-ivf-info";
constexpr int EXIT_USAGE = 2;

struct Options {
    bool json = false;
    bool verbose = false;
    std::string path;
};

void PrintUsage(FILE *to) {
    std::fprintf(to, "usage: %s [--json] [--verbose] FILE\n", TOOL_NAME);
}

void PrintHelp() {
    PrintUsage(stdout);
    std::printf(
        "\n"
        "Walks an IVF file with the libtaluvobase reader, as a codec module reads it, and\n"
        "prints the file header, one line per frame (timestamp, offset, payload size) and\n"
        "a summary that says whether the frame count the header claims was found.\n"
        "\n"
        "  --json     one JSON document on standard output (header, frames, summary,\n"
        "             warnings, error) instead of text\n"
        "  --verbose  also show the library's own log lines on standard error\n"
        "  --help     this text\n"
        "  --version  the tool's and the loaded library's versions\n"
        "\n"
        "Exit status: 0 when the file was read to its end, 1 when it cannot be read,\n"
        "is not an IVF file or ends early or at an invalid frame, 2 for a usage error.\n");
}

int UsageError(const std::string &why) {
    std::fprintf(stderr, "%s: %s\n", TOOL_NAME, why.c_str());
    PrintUsage(stderr);
    return EXIT_USAGE;
}

}  // namespace

int main(int argc, char **argv) {
    Options options;
    bool pathGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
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
        } else if (arg == "--verbose") {
            options.verbose = true;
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
    IvfInfo::ShowLibraryLog(options.verbose);
    std::unique_ptr<IvfInfo::IvfWalkListener> report;
    if (options.json) {
        report = std::make_unique<IvfInfo::JsonReport>(options.path);
    } else {
        report = std::make_unique<IvfInfo::TextReport>(options.path);
    }
    return IvfInfo::WalkIvfFile(options.path, *report) ? 0 : 1;
}
