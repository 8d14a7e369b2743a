// taluvo-ivf-info: walks IVF files with the library's reader the way a codec
// module does and reports the file header, each frame (timestamp, offset,
// size, key frame) and a summary, as text or as JSON, or the header and
// summary alone; or one line per frame with its payload's CRC-32; or copies a
// range of frames into a new file through the library's writer; or compares
// two files frame by frame. The options, modes and exit statuses are those of
// the help text, taluvo-ivf-info.txt, which the man page is written from too.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "Compare.h"
#include "HelpText.h"
#include "InputFile.h"
#include "IvfReport.h"
#include "LibraryLog.h"
#include "OutputTarget.h"
#include "StandardStreams.h"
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
    bool headers = false;  // a line per picture in the text report
    std::string plot;      // the SVG plot's path, when asked for
    bool copy = false;     // --frames given
    bool compare = false;
    uint64_t first = 0;
    uint64_t last = 0;
    std::string output;
    std::vector<std::string> paths;
};

// The help text line by line, through the stream's buffer: a failed write
// then fails the last flush too, which names the cause.
void PrintHelp() {
    for (const char *line = IvfInfo::HELP_TEXT; *line != '\0';) {
        const char *end = std::strchr(line, '\n');
        const size_t length = end != nullptr ? static_cast<size_t>(end - line) + 1 : std::strlen(line);
        std::fwrite(line, 1, length, stdout);
        line += length;
    }
}

int UsageError(const std::string &why) {
    std::fprintf(stderr, "%s: %s\n", TOOL_NAME, why.c_str());
    std::fputs(IvfInfo::USAGE_TEXT, stderr);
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
            const bool takesValue = arg == "--frames" || arg == "--output" || arg == "--plot";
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
            } else if (arg == "--compare") {
                options.compare = true;
            } else if (arg == "--headers") {
                options.headers = true;
            } else if (arg == "--plot") {
                if (!hasValue || value.empty() || value == "-") {
                    return UsageError("--plot takes a file name");
                }
                options.plot = value;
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
        } else {
            options.paths.push_back(arg);
        }
    }
    if (options.paths.empty()) {
        return UsageError("no FILE given");
    }
    if (options.copy != !options.output.empty()) {
        return UsageError("--frames and --output go together");
    }
    if (options.copy && (options.json || options.checksums || options.summary)) {
        return UsageError("--frames copies; it does not take --json, --summary or --checksums");
    }
    if (options.compare && (options.copy || options.checksums || options.summary)) {
        return UsageError("--compare compares; it does not take --frames, --summary or --checksums");
    }
    if (options.compare && options.paths.size() != 2) {
        return UsageError("--compare takes two files, A and B");
    }
    if (options.copy && options.paths.size() > 1) {
        return UsageError("--frames copies from one FILE");
    }
    if (options.summary && options.checksums) {
        return UsageError("--summary and --checksums are different modes; choose one");
    }
    if (options.headers && (options.copy || options.json || options.checksums || options.summary)) {
        return UsageError(
            "--headers adds lines to the text report's frames; it does not take --frames, "
            "--json, --checksums or --summary");
    }
    if (!options.plot.empty() && (options.compare || options.paths.size() > 1)) {
        return UsageError("--plot draws one FILE; it does not take --compare or several FILEs");
    }
    return -1;
}

// One FILE walked as the options say; its exit status.
int WalkFile(const Options &options, const std::string &name) {
    std::string error;
    IvfInfo::InputFile input;
    if (!input.Open(name, error)) {
        IvfInfo::ToStandardError(name, error);
        return EXIT_FAULT;
    }
    IvfInfo::OutputTarget output;
    if (options.copy && !output.Open(options.output, input.Status(), error)) {
        IvfInfo::ToStandardError(options.output, error);
        return EXIT_FAULT;
    }
    std::unique_ptr<IvfInfo::IvfWalkListener> report;
    IvfInfo::CopyReport *copy = nullptr;
    if (options.copy) {
        auto copyReport =
            std::make_unique<IvfInfo::CopyReport>(name, options.output, output.WriterPath(), options.first,
                                                  options.last, output.IsStandardOutput() ? stderr : stdout);
        copy = copyReport.get();
        report = std::move(copyReport);
    } else if (options.json) {
        // Several FILEs make JSON Lines: each document on a line of its own.
        report = std::make_unique<IvfInfo::JsonReport>(name, options.checksums, !options.summary,
                                                       options.paths.size() > 1);
    } else if (options.checksums) {
        report = std::make_unique<IvfInfo::ChecksumReport>(name);
    } else {
        report = std::make_unique<IvfInfo::TextReport>(name, !options.summary, options.headers);
    }
    std::optional<IvfInfo::PlotReport> plot;
    if (!options.plot.empty() &&
        !plot.emplace(*report, name, options.plot).Open(input.Status(), options.copy ? options.output : "")) {
        return EXIT_FAULT;
    }
    IvfInfo::IvfWalkOptions walkOptions;
    walkOptions.checksums = options.checksums;
    walkOptions.pictures = plot || (!options.copy && (options.json || !options.checksums));
    const bool walked = IvfInfo::WalkIvfFile(input.WalkPath(), plot ? *plot : *report, walkOptions);
    const bool plotted = !plot || plot->Written();
    return walked && plotted && (copy == nullptr || copy->Complete()) ? 0 : EXIT_FAULT;
}

// Each FILE in turn: in text under a "file: NAME" line when there are
// several, in JSON one document per line (JSON Lines). The worst status.
int Run(const Options &options) {
    IvfInfo::ShowLibraryLog(options.verbose);
    if (options.compare) {
        return IvfInfo::CompareFiles(options.paths[0], options.paths[1], options.json);
    }
    if (options.paths.size() == 1) {
        return WalkFile(options, options.paths[0]);
    }
    int worst = 0;
    for (size_t i = 0; i < options.paths.size(); ++i) {
        const std::string &name = options.paths[i];
        if (!options.json) {
            std::printf("%sfile: %s\n", i > 0 ? "\n" : "", name.c_str());
        }
        worst = std::max(worst, WalkFile(options, name));
    }
    return worst;
}

// Standard output, written to its end: a write that failed on the way (a full
// disk, say) fails the run with one message.
int FinishOutput(int status) {
    const bool flushed = std::fflush(stdout) == 0;
    // Closed at the start, it was /dev/null for the run: what the run wrote
    // there is lost (unless the run failed already, and said why).
    if (IvfInfo::WasClosedAtStart(STDOUT_FILENO) && status == 0) {
        std::fprintf(stderr, "%s: cannot write to standard output: %s\n", TOOL_NAME, std::strerror(EBADF));
        return EXIT_FAULT;
    }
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
    IvfInfo::OpenClosedStandardStreams();
    try {
        Options options;
        const int status = ParseArguments(argc, argv, options);
        return FinishOutput(status >= 0 ? status : Run(options));
    } catch (const std::bad_alloc &) {
        std::fflush(stdout);
        std::fputs("taluvo-ivf-info: out of memory\n", stderr);
        return EXIT_FAULT;
    }
}
