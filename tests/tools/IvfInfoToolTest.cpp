// End-to-end runs of taluvo-ivf-info on files the tests write. The tool runs
// as a child process (through the cross build's emulator where there is one),
// its standard output and error caught in files.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "IvfTestFile.h"
#include "RecordingLog.h"
#include "TaluvoVersion.h"

using TaluvoTest::IvfBytes;
using TaluvoTest::IvfHeaderFields;
using TaluvoTest::TempFile;

namespace {

using ToolRun = TaluvoTest::ProgramRun;
using TaluvoTest::RunProgram;

// The emulator's words (space-separated, possibly none), the tool, then args.
ToolRun RunTool(const std::vector<std::string> &args, const std::string &outputDirectory,
                const TaluvoTest::ProgramStreams &streams = {}) {
    std::vector<std::string> words;
    std::istringstream emulator(TALUVO_TOOL_EMULATOR);
    for (std::string word; emulator >> word;) {
        words.push_back(word);
    }
    words.push_back(TALUVO_IVF_INFO_TOOL);
    words.insert(words.end(), args.begin(), args.end());
    return RunProgram(words, outputDirectory, streams);
}

// The tool run by sh after the shell commands in prefix (a cd, a ulimit, a
// closed descriptor), with the same emulator and arguments.
ToolRun RunToolAfter(const std::string &prefix, const std::vector<std::string> &args,
                     const std::string &outputDirectory) {
    std::vector<std::string> words = {"sh", "-c", prefix + " && exec \"$@\"", "sh"};
    std::istringstream emulator(TALUVO_TOOL_EMULATOR);
    for (std::string word; emulator >> word;) {
        words.push_back(word);
    }
    words.push_back(TALUVO_IVF_INFO_TOOL);
    words.insert(words.end(), args.begin(), args.end());
    return RunProgram(words, outputDirectory);
}

const std::string GOOD_HEADER_TEXT =
    "signature: DKIF\n"
    "version: 0\n"
    "header length: 32\n"
    "fourcc: VP90\n"
    "size: 1920x1080\n"
    "time base: 1/30\n";

IvfHeaderFields Claiming(uint32_t frameCount) {
    IvfHeaderFields fields;
    fields.frameCount = frameCount;
    return fields;
}

// Raw frames (FourCC I420), which stand alone: a copy may start at any of them.
IvfHeaderFields RawClaiming(uint32_t frameCount) {
    IvfHeaderFields fields = Claiming(frameCount);
    fields.fourcc = "I420";
    return fields;
}

struct ToolCase {
    const char *name;
    std::string bytes;
    int exitStatus;
    std::string out;
    std::string errAfterPath;  // standard error after "taluvo-ivf-info: PATH: "; empty for none
};

TEST(IvfInfoToolTest, ReportsHeaderFramesAndSummaryAndStopsAtTheFirstFault) {
    const IvfBytes twoFrames = IvfBytes().FileHeader(Claiming(2)).Frame(100, 'a', 7).Frame(200, 'b', 9);
    const std::string twoFramesText =
        GOOD_HEADER_TEXT +
        "claimed frames: 2\n"
        "frame 0: timestamp 7, offset 32, size 100\n"
        "frame 1: timestamp 9, offset 144, size 200\n"
        "frames: 2, payload bytes: 300, smallest: 100, largest: 200, mean: 150.0\n"
        "duration: 0.133333 s, bitrate: 21360 bit/s\n"
        "claimed frame count matches: 2\n";
    const std::string firstFrameOnly =
        GOOD_HEADER_TEXT +
        "claimed frames: 2\n"
        "frame 0: timestamp 7, offset 32, size 100\n"
        "frames: 1, payload bytes: 100, smallest: 100, largest: 100, mean: 100.0\n"
        "claimed frame count does not match: the header claims 2, 1 read\n";
    IvfHeaderFields longHeader = Claiming(2);
    longHeader.headerLength = 64;
    std::string longHeaderText = twoFramesText;
    longHeaderText.replace(longHeaderText.find("header length: 32"), 17, "header length: 64");
    IvfHeaderFields oddFourcc = Claiming(0);
    oddFourcc.fourcc = std::string("A\x01\\1", 4);

    const ToolCase cases[] = {
        {"good file", twoFrames.Bytes(), 0, twoFramesText, ""},
        {"header only, claiming 0 frames", IvfBytes().FileHeader(Claiming(0)).Bytes(), 0,
         GOOD_HEADER_TEXT +
             "claimed frames: 0\nframes: 0, payload bytes: 0\nclaimed frame count matches: 0\n",
         ""},
        {"more frames than claimed", IvfBytes(twoFrames).Frame(1, 'c', 11).Bytes(), 0,
         twoFramesText.substr(0, twoFramesText.find("frames: 2,")) +
             "frame 2: timestamp 11, offset 356, size 1\n"
             "frames: 3, payload bytes: 301, smallest: 1, largest: 200, mean: 100.3\n"
             "duration: 0.200000 s, bitrate: 14760 bit/s\n"
             "claimed frame count does not match: the header claims 2, 3 read\n",
         ""},
        {"FourCC bytes that are not text", IvfBytes().FileHeader(oddFourcc).Bytes(), 0,
         std::string(GOOD_HEADER_TEXT).replace(GOOD_HEADER_TEXT.find("VP90"), 4, "A\\x01\\x5C1") +
             "claimed frames: 0\nframes: 0, payload bytes: 0\nclaimed frame count matches: 0\n",
         ""},
        {"header length 64", IvfBytes().FileHeader(longHeader).Frame(100, 'a', 7).Frame(200, 'b', 9).Bytes(),
         0, longHeaderText,
         "warning: header length 64 instead of 32; frames are read from byte 32, as the library "
         "reads them"},
        {"truncated header", IvfBytes().FileHeader(Claiming(2)).CutTo(20).Bytes(), 1, "",
         "shorter than the 32-byte IVF file header"},
        {"signature only", "DKIF", 1, "", "shorter than the 32-byte IVF file header"},
        {"wrong signature", IvfBytes().FileHeader("RIFF").Frame(100, 'a').Bytes(), 1, "",
         "not an IVF file (no DKIF signature)"},
        {"truncated payload", IvfBytes(twoFrames).CutTo(144 + 12 + 50).Bytes(), 1, firstFrameOnly,
         "frame 1 at offset 144: payload cut short by the end of the file (50 of 200 bytes)"},
        {"truncated frame header", IvfBytes(twoFrames).CutTo(144 + 5).Bytes(), 1, firstFrameOnly,
         "frame 1 at offset 144: header cut short by the end of the file (5 of 12 bytes)"},
        {"zero size",
         IvfBytes().FileHeader(Claiming(2)).Frame(100, 'a', 7).FrameHeader(0).Frame(10, 'b').Bytes(), 1,
         firstFrameOnly, "frame 1 at offset 144: invalid payload size 0"},
        {"size 2^31", IvfBytes().FileHeader(Claiming(2)).Frame(100, 'a', 7).FrameHeader(0x80000000u).Bytes(),
         1, firstFrameOnly, "frame 1 at offset 144: invalid payload size 2147483648"},
        {"size 2^32 - 1",
         IvfBytes().FileHeader(Claiming(2)).Frame(100, 'a', 7).FrameHeader(0xFFFFFFFFu).Bytes(), 1,
         firstFrameOnly, "frame 1 at offset 144: invalid payload size 4294967295"},
    };
    for (const ToolCase &c : cases) {
        SCOPED_TRACE(c.name);
        TempFile file(c.bytes);
        const ToolRun run = RunTool({file.Path()}, file.Directory());
        EXPECT_EQ(run.exitStatus, c.exitStatus);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.errAfterPath.empty()
                               ? ""
                               : "taluvo-ivf-info: " + file.Path() + ": " + c.errAfterPath + "\n");
    }
}

// The lines the README shows after "$ COMMAND", up to the next command or the
// end of the block.
std::string ReadmeTranscript(const std::string &command) {
    std::ifstream readme(std::string(TALUVO_SOURCE_DIR) + "/README.md");
    std::string transcript;
    bool inside = false;
    for (std::string line; std::getline(readme, line);) {
        if (inside && (line.rfind("$ ", 0) == 0 || line.rfind("```", 0) == 0)) {
            break;
        }
        if (inside) {
            transcript += line + "\n";
        }
        inside = inside || line == "$ " + command;
    }
    return transcript;
}

TEST(IvfInfoToolTest, ReadmeTranscriptIsWhatTheToolPrints) {
    // A VP9 key frame and two inter frames, as far as their first byte goes.
    IvfBytes sample = IvfBytes().FileHeader(Claiming(3));
    uint64_t timestamp = 0;
    for (const auto &[size, fill] :
         {std::pair<uint32_t, char>{4210u, '\x82'}, {1873u, '\x86'}, {1922u, '\x86'}}) {
        sample.Frame(size, fill, timestamp++);
    }
    TempFile file(sample.Bytes(), "sample.ivf");
    const ToolRun run = RunTool({file.Path()}, file.Directory());
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, ReadmeTranscript("out/bin/taluvo-ivf-info sample.ivf"));
    const ToolRun checksums = RunTool({"--checksums", file.Path()}, file.Directory());
    EXPECT_EQ(checksums.exitStatus, 0);
    EXPECT_EQ(checksums.out, ReadmeTranscript("out/bin/taluvo-ivf-info --checksums sample.ivf"));
}

TEST(IvfInfoToolTest, ShowsTheLibraryLogLinesOnlyWhenVerbose) {
    TempFile file(IvfBytes().FileHeader(Claiming(1)).Frame(10, 'a').Bytes());
    const ToolRun quiet = RunTool({file.Path()}, file.Directory());
    EXPECT_EQ(quiet.exitStatus, 0);
    EXPECT_EQ(quiet.err, "");

    const ToolRun verbose = RunTool({"--verbose", file.Path()}, file.Directory());
    EXPECT_EQ(verbose.exitStatus, 0);
    EXPECT_EQ(verbose.out, quiet.out);
    const int line = TaluvoTest::SourceLine("src/stream/StreamFileHeaderParser.cpp", "less than 12 byte");
    EXPECT_EQ(verbose.err, "E 02B90/TALUVO: VIDEO:[GetFrameInfo]:[" + std::to_string(line) +
                               "] less than 12 byte(0), stream send over\n");
}

TEST(IvfInfoToolTest, RefusesWhatIsNotARegularFileWithoutWaiting) {
    TempFile directory("");
    const std::string fifo = directory.Directory() + "/fifo.ivf";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string missing = directory.Directory() + "/missing.ivf";
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {fifo, "not a regular file (a FIFO); only regular files can be walked"},
        {"/dev/null", "not a regular file (a character device); only regular files can be walked"},
        {directory.Directory(), "not a regular file (a directory); only regular files can be walked"},
        {missing, "cannot open the file: No such file or directory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const ToolRun run = RunTool({c.path}, directory.Directory());
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "taluvo-ivf-info: " + c.path + ": " + c.error + "\n");
    }
}

TEST(IvfInfoToolTest, AnswersHelpAndVersionAndRefusesBadUsage) {
    TempFile directory("");
    const std::string usage =
        "usage: taluvo-ivf-info [--json] [--summary | --checksums] [--verbose] [--] FILE\n"
        "       taluvo-ivf-info --frames A-B --output OUT.ivf [--verbose] [--] FILE\n";

    const ToolRun help = RunTool({"--help"}, directory.Directory());
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.out.rfind(usage, 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");

    const ToolRun version = RunTool({"--version"}, directory.Directory());
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out,
              "taluvo-ivf-info " TALUVO_VERSION_STRING " (libtaluvobase " TALUVO_VERSION_STRING ")\n");

    const struct {
        std::vector<std::string> args;
        std::string why;
    } mistakes[] = {
        {{}, "no FILE given"},
        {{"--json"}, "no FILE given"},
        {{"--frame", "a.ivf"}, "unknown option --frame (a FILE that starts with - goes after --)"},
        {{"-name.ivf"}, "unknown option -name.ivf (a FILE that starts with - goes after --)"},
        {{"--json=yes", "a.ivf"}, "--json takes no value"},
        {{"--frames=", "--output=o.ivf", "a.ivf"}, "--frames takes A-B, frame indexes from 0 with A <= B"},
        {{"--frames=0-1", "--output=", "a.ivf"}, "--output takes a file name"},
        {{"--frames=0-1", "--output", "o.ivf", "--", "--json", "a.ivf"}, "one FILE only"},
        {{"--summary", "--checksums", "a.ivf"}, "--summary and --checksums are different modes; choose one"},
        {{"--frames", "0-1", "--output", "o.ivf", "--summary", "a.ivf"},
         "--frames copies; it does not take --json, --summary or --checksums"},
        {{"--frames", "2-1", "--output", "o.ivf", "a.ivf"},
         "--frames takes A-B, frame indexes from 0 with A <= B"},
        {{"--frames", "1", "--output", "o.ivf", "a.ivf"},
         "--frames takes A-B, frame indexes from 0 with A <= B"},
        {{"--frames", "-1-2", "--output", "o.ivf", "a.ivf"},
         "--frames takes A-B, frame indexes from 0 with A <= B"},
        {{"--frames", "0-4294967295", "--output", "o.ivf", "a.ivf"},
         "--frames takes A-B, frame indexes from 0 with A <= B"},
        {{"--frames"}, "--frames takes A-B, frame indexes from 0 with A <= B"},
        {{"--frames", "0-1", "a.ivf"}, "--frames and --output go together"},
        {{"--output", "o.ivf", "a.ivf"}, "--frames and --output go together"},
        {{"--output"}, "--output takes a file name"},
        {{"--frames", "0-1", "--output", "o.ivf", "--json", "a.ivf"},
         "--frames copies; it does not take --json, --summary or --checksums"},
        {{"--frames", "0-1", "--output", "o.ivf", "--checksums", "a.ivf"},
         "--frames copies; it does not take --json, --summary or --checksums"},
        {{"a.ivf", "b.ivf"}, "one FILE only"},
    };
    for (const auto &m : mistakes) {
        SCOPED_TRACE(m.why);
        const ToolRun run = RunTool(m.args, directory.Directory());
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "taluvo-ivf-info: " + m.why + "\n" + usage);
    }
}

// The JSON report read back by Python's json module and written out again in
// a fixed form.
std::string ParsedBack(const std::string &jsonPath, const std::string &directory) {
    const ToolRun python = RunProgram({"python3", "-c",
                                       "import json, sys; "
                                       "print(json.dumps(json.load(open(sys.argv[1], encoding='utf-8')), "
                                       "sort_keys=True))",
                                       jsonPath},
                                      directory);
    EXPECT_EQ(python.exitStatus, 0) << python.err;
    return python.out;
}

TEST(IvfInfoToolTest, JsonReportIsOneDocumentWithHeaderFramesSummaryAndError) {
    IvfHeaderFields longHeader = Claiming(3);
    longHeader.headerLength = 64;
    TempFile file(IvfBytes().FileHeader(longHeader).Frame(100, 'a', 7).Frame(200, 'b', 9).CutTo(200).Bytes(),
                  "cut \"quoted\".ivf");
    const ToolRun run = RunTool({"--json", file.Path()}, file.Directory());
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "");
    const std::string jsonPath = file.Directory() + "/report.json";
    std::ofstream(jsonPath) << run.out;
    EXPECT_EQ(
        ParsedBack(jsonPath, file.Directory()),
        "{\"error\": {\"frame\": 1, \"kind\": \"truncated\", \"message\": \"frame 1 at offset 144: payload "
        "cut short by the end of the file (44 of 200 bytes)\", \"offset\": 144}, "
        "\"file\": \"" +
            file.Directory() +
            "/cut \\\"quoted\\\".ivf"
            "\", \"formatVersion\": 1, "
            "\"frames\": [{\"index\": 0, \"key\": false, \"offset\": 32, \"size\": 100, \"timestamp\": 7}], "
            "\"header\": {\"claimedFrameCount\": 3, \"fourcc\": \"VP90\", \"headerLength\": 64, \"height\": "
            "1080, "
            "\"signature\": \"DKIF\", \"timeBase\": \"1/30\", \"timeBaseRate\": 30, \"timeBaseScale\": 1, "
            "\"version\": 0, \"width\": "
            "1920}, "
            "\"summary\": {\"bitrate\": null, \"claimedFrameCountMatches\": false, \"durationSeconds\": "
            "null, "
            "\"frames\": 1, \"largestSize\": 100, \"payloadBytes\": 100, \"smallestSize\": 100}, "
            "\"warnings\": [\"header length 64 instead of 32; frames are read from byte 32, as the library "
            "reads "
            "them\"]}\n");

    TempFile notIvf("RIFF and more than four bytes");
    const ToolRun refused = RunTool({"--json", notIvf.Path()}, notIvf.Directory());
    EXPECT_EQ(refused.exitStatus, 1);
    std::ofstream(jsonPath) << refused.out;
    EXPECT_EQ(
        ParsedBack(jsonPath, file.Directory()),
        "{\"error\": {\"frame\": null, \"kind\": \"not-ivf\", \"message\": \"not an IVF file (no DKIF "
        "signature)\", \"offset\": null}, \"file\": \"" +
            notIvf.Path() +
            "\", \"formatVersion\": 1, \"frames\": [], \"header\": null, \"summary\": null, \"warnings\": "
            "[]}\n");
}

// The JSON report of a tool run, parsed back.
std::string ParsedReport(const ToolRun &run, const std::string &directory) {
    const std::string jsonPath = directory + "/report.json";
    std::ofstream(jsonPath, std::ios::binary) << run.out;
    return ParsedBack(jsonPath, directory);
}

std::string ReplaceAll(std::string text, const std::string &from, const std::string &to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

TEST(IvfInfoToolTest, JsonReportStaysValidJsonWhateverBytesTheFileNameHolds) {
    // 0xFF is never UTF-8, C3 A9 is "é", ED A0 80 would encode a surrogate.
    TempFile file(IvfBytes().FileHeader(Claiming(0)).Bytes(),
                  "a\xFF"
                  "b\xC3\xA9\xED\xA0\x80.ivf");
    const ToolRun run = RunTool({"--json", file.Path()}, file.Directory());
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_NE(ParsedReport(run, file.Directory())
                  .find("\"file\": \"" + file.Directory() + "/a\\ufffdb\\u00e9\\ufffd\\ufffd\\ufffd.ivf\""),
              std::string::npos);
}

TEST(IvfInfoToolTest, FailedWriteOfStandardOutputFailsEveryMode) {
    TempFile file(IvfBytes().FileHeader(RawClaiming(1)).Frame(100, 'a', 7).Bytes());
    IvfBytes manyFrames = IvfBytes().FileHeader(Claiming(0));
    for (int i = 0; i < 3000; ++i) {
        manyFrames.Frame(1, 'a');
    }
    TempFile longReport(manyFrames.Bytes());
    const std::string copy = file.Directory() + "/copy.ivf";
    const std::vector<std::string> modes[] = {
        {file.Path()},
        {"--json", file.Path()},
        {"--checksums", file.Path()},
        {"--json", "--checksums", file.Path()},
        {"--frames", "0-0", "--output", copy, file.Path()},
        {"--help"},
        {"--version"},
        {longReport.Path()},
        {"--json", longReport.Path()},
    };
    for (const auto &args : modes) {
        SCOPED_TRACE(args.front());
        const ToolRun run = RunTool(args, file.Directory(), {std::nullopt, "/dev/full"});
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.err, "taluvo-ivf-info: cannot write to standard output: No space left on device\n");
    }
}

TEST(IvfInfoToolTest, StandardInputGivesTheReportOfTheFile) {
    const IvfBytes twoFrames = IvfBytes().FileHeader(Claiming(2)).Frame(100, 'a', 7).Frame(200, 'b', 9);
    const std::string inputs[] = {twoFrames.Bytes(), IvfBytes(twoFrames).CutTo(200).Bytes(), "RIFF"};
    const std::vector<std::string> modes[] = {{}, {"--json"}, {"--checksums"}, {"--json", "--checksums"}};
    for (const std::string &bytes : inputs) {
        for (const auto &mode : modes) {
            SCOPED_TRACE(std::to_string(bytes.size()) + " bytes, " + std::to_string(mode.size()) +
                         " options");
            TempFile file(bytes);
            std::vector<std::string> fromFile = mode;
            fromFile.push_back(file.Path());
            std::vector<std::string> fromPipe = mode;
            fromPipe.push_back("-");
            const ToolRun expected = RunTool(fromFile, file.Directory());
            const ToolRun run = RunTool(fromPipe, file.Directory(), {bytes, ""});
            EXPECT_EQ(run.exitStatus, expected.exitStatus);
            EXPECT_EQ(run.out,
                      ReplaceAll(expected.out, "\"file\": \"" + file.Path() + "\"", "\"file\": \"-\""));
            EXPECT_EQ(run.err, ReplaceAll(expected.err, file.Path(), "-"));
        }
    }
}

TEST(IvfInfoToolTest, JsonReportCarriesChecksumsWhenAsked) {
    TempFile file(IvfBytes().FileHeader(Claiming(2)).Frame(100, 'a', 7).Frame(200, 'b', 9).Bytes());
    const std::string parsed =
        ParsedReport(RunTool({"--checksums", "--json", file.Path()}, file.Directory()), file.Directory());
    EXPECT_NE(parsed.find(
                  "\"frames\": [{\"crc32\": \"af707a64\", \"index\": 0, \"key\": false, \"offset\": 32, "
                  "\"size\": 100, \"timestamp\": 7}, {\"crc32\": \"5d01e2ea\", \"index\": 1, \"key\": false, "
                  "\"offset\": 144, \"size\": 200, \"timestamp\": 9}]"),
              std::string::npos)
        << parsed;
}

// A case of the checksum and copy modes. In args, out, err and the copy's
// expected bytes, IN stands for the input file, OUT for the copy's path and
// DIR for their directory.
struct ModeCase {
    const char *name;
    std::vector<std::string> args;
    std::string input;
    int exitStatus;
    std::string out;
    std::string err;
    std::optional<std::string> copy;  // the bytes of OUT; none: OUT is not made
};

std::string CopyOf(uint32_t frameCount, const std::vector<std::pair<uint32_t, char>> &frames) {
    IvfBytes bytes = IvfBytes().FileHeader(RawClaiming(frameCount));
    uint64_t timestamp = 0;
    for (const auto &[size, fill] : frames) {
        timestamp = fill == 'a' ? 7 : fill == 'b' ? 9 : 11;
        bytes.Frame(size, fill, timestamp);
    }
    return bytes.Bytes();
}

TEST(IvfInfoToolTest, ChecksumAndCopyModes) {
    const std::string three = CopyOf(3, {{100, 'a'}, {200, 'b'}, {1, 'c'}});
    const std::string cut = IvfBytes().Append(three).CutTo(144 + 12 + 50).Bytes();
    const std::string cutText =
        "taluvo-ivf-info: IN: frame 1 at offset 144: payload cut short by the end of the "
        "file (50 of 200 bytes)\n";
    const ModeCase cases[] = {
        {"checksums",
         {"--checksums", "IN"},
         three,
         0,
         "frame 0: timestamp 7, size 100, crc32 af707a64\n"
         "frame 1: timestamp 9, size 200, crc32 5d01e2ea\n"
         "frame 2: timestamp 11, size 1, crc32 06b9df6f\n",
         "",
         std::nullopt},
        {"checksum is the standard CRC-32 (its check value)",
         {"--checksums", "IN"},
         IvfBytes().FileHeader(RawClaiming(1)).FrameHeader(9, 5).Append("123456789").Bytes(),
         0,
         "frame 0: timestamp 5, size 9, crc32 cbf43926\n",
         "",
         std::nullopt},
        {"checksums of a cut file",
         {"--checksums", "IN"},
         cut,
         1,
         "frame 0: timestamp 7, size 100, crc32 af707a64\n",
         cutText,
         std::nullopt},
        {"copy one frame",
         {"--frames", "1-1", "--output", "OUT", "IN"},
         three,
         0,
         "1 frame copied to OUT\n",
         "",
         CopyOf(1, {{200, 'b'}})},
        {"copy every frame",
         {"--frames", "0-2", "--output", "OUT", "IN"},
         three,
         0,
         "3 frames copied to OUT\n",
         "",
         three},
        {"copy past the last frame",
         {"--frames", "1-5", "--output", "OUT", "IN"},
         three,
         1,
         "2 frames copied to OUT\n",
         "taluvo-ivf-info: IN: frames 1-5 asked for, but the file ends after 3 frames\n",
         CopyOf(2, {{200, 'b'}, {1, 'c'}})},
        {"copy after the last frame",
         {"--frames", "3-3", "--output", "OUT", "IN"},
         three,
         1,
         "0 frames copied to OUT\n",
         "taluvo-ivf-info: IN: frames 3-3 asked for, but the file ends after 3 frames\n",
         CopyOf(0, {})},
        {"copy from a cut file",
         {"--frames", "0-2", "--output", "OUT", "IN"},
         cut,
         1,
         "1 frame copied to OUT\n",
         cutText,
         CopyOf(1, {{100, 'a'}})},
        {"copy from a file that is not IVF",
         {"--frames", "0-2", "--output", "OUT", "IN"},
         "RIFF",
         1,
         "",
         "taluvo-ivf-info: IN: not an IVF file (no DKIF signature)\n",
         std::nullopt},
        {"copy onto the input",
         {"--frames", "0-0", "--output", "IN", "IN"},
         three,
         1,
         "",
         "taluvo-ivf-info: IN: is FILE itself; the copy needs a file of its own\n",
         std::nullopt},
        {"copy into a missing directory",
         {"--frames", "0-0", "--output", "DIR/missing/copy.ivf", "IN"},
         three,
         1,
         "",
         "taluvo-ivf-info: DIR/missing/copy.ivf: cannot create the copy: No such file or directory\n",
         std::nullopt},
    };
    for (const ModeCase &c : cases) {
        SCOPED_TRACE(c.name);
        TempFile file(c.input);
        const std::string copy = file.Directory() + "/copy.ivf";
        const auto expand = [&](const std::string &text) {
            return ReplaceAll(ReplaceAll(ReplaceAll(text, "IN", file.Path()), "OUT", copy), "DIR",
                              file.Directory());
        };
        std::vector<std::string> args;
        for (const std::string &arg : c.args) {
            args.push_back(expand(arg));
        }
        const ToolRun run = RunTool(args, file.Directory());
        EXPECT_EQ(run.exitStatus, c.exitStatus);
        EXPECT_EQ(run.out, expand(c.out));
        EXPECT_EQ(run.err, expand(c.err));
        EXPECT_EQ(std::filesystem::exists(copy), c.copy.has_value());
        if (c.copy) {
            EXPECT_TRUE(TaluvoTest::ReadWholeFile(copy) == *c.copy);
        }
        EXPECT_TRUE(TaluvoTest::ReadWholeFile(file.Path()) == c.input);
    }
}

// The same run in each spelling of the options; every error names its cause.
TEST(IvfInfoToolTest, OptionFormsAndErrorsWithTheirCause) {
    TempFile file(CopyOf(2, {{100, 'a'}, {200, 'b'}}), "-dash.ivf");
    const std::string copy = file.Directory() + "/copy.ivf";
    const std::string fifo = file.Directory() + "/fifo.ivf";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string cd = "cd '" + file.Directory() + "'";
    const struct {
        const char *name;
        std::string prefix;  // shell commands before the run
        std::vector<std::string> args;
        int exitStatus;
        std::string out;
        std::string err;
    } cases[] = {
        {"values after =",
         "true",
         {"--frames=0-1", "--output=" + copy, file.Path()},
         0,
         "2 frames copied to " + copy + "\n",
         ""},
        {"values as the next argument",
         "true",
         {"--frames", "0-1", "--output", copy, file.Path()},
         0,
         "2 frames copied to " + copy + "\n",
         ""},
        {"-- before a FILE that starts with -",
         cd,
         {"--summary", "--", "-dash.ivf"},
         0,
         "signature: DKIF\nversion: 0\nheader length: 32\nfourcc: I420\nsize: 1920x1080\ntime base: 1/30\n"
         "claimed frames: 2\nframes: 2, payload bytes: 300, smallest: 100, largest: 200, mean: 150.0\n"
         "duration: 0.133333 s, bitrate: 21360 bit/s\nclaimed frame count matches: 2\n",
         ""},
        {"copy into a FIFO without a reader",
         "true",
         {"--frames=0-1", "--output=" + fifo, file.Path()},
         1,
         "",
         "taluvo-ivf-info: " + fifo + ": cannot create the copy: No such device or address\n"},
        {"copy onto a directory",
         "true",
         {"--frames=0-1", "--output=" + file.Directory(), file.Path()},
         1,
         "",
         "taluvo-ivf-info: " + file.Directory() + ": cannot create the copy: Is a directory\n"},
        {"copy whose header cannot be written",
         "true",
         {"--frames=0-0", "--output=/dev/full", file.Path()},
         1,
         "",
         "taluvo-ivf-info: /dev/full: cannot create the copy: No space left on device\n"},
        {"closed standard input",
         "exec 0<&-",
         {"-"},
         1,
         "",
         "taluvo-ivf-info: -: standard input is closed\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(copy);
        const ToolRun run = RunToolAfter(c.prefix, c.args, file.Directory());
        EXPECT_EQ(run.exitStatus, c.exitStatus);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(std::filesystem::exists(copy), c.out.find("copied") != std::string::npos);
    }
}

// A stream of VP8 frames: "K" a key frame, "_" another.
std::string Vp8Stream(const std::string &keys) {
    IvfHeaderFields fields = Claiming(static_cast<uint32_t>(keys.size()));
    fields.fourcc = "VP80";
    IvfBytes bytes = IvfBytes().FileHeader(fields);
    uint64_t timestamp = 0;
    for (const char key : keys) {
        const std::string tag = key == 'K' ? std::string("\x10\x02\x00\x9D\x01\x2A\x40\x00\x40\x00", 10)
                                           : std::string("\x11\x02\x00\x00\x00\x00\x00\x00\x00\x00", 10);
        bytes.FrameHeader(static_cast<uint32_t>(tag.size()), timestamp++).Append(tag);
    }
    return bytes.Bytes();
}

TEST(IvfInfoToolTest, KeyFramesShowInEachReportAndACopyFromAnotherFrameIsWarnedAbout) {
    TempFile file(Vp8Stream("K__K_"));
    const ToolRun text = RunTool({file.Path()}, file.Directory());
    EXPECT_EQ(text.exitStatus, 0);
    EXPECT_NE(text.out.find("frame 0: timestamp 0, offset 32, size 10, key frame\n"
                            "frame 1: timestamp 1, offset 54, size 10\n"
                            "frame 2: timestamp 2, offset 76, size 10\n"
                            "frame 3: timestamp 3, offset 98, size 10, key frame\n"),
              std::string::npos)
        << text.out;
    const std::string json =
        ParsedReport(RunTool({"--json", file.Path()}, file.Directory()), file.Directory());
    EXPECT_NE(json.find("{\"index\": 1, \"key\": false"), std::string::npos) << json;
    EXPECT_NE(json.find("{\"index\": 3, \"key\": true"), std::string::npos) << json;
    TempFile raw(CopyOf(1, {{100, 'a'}}));
    const std::string rawJson =
        ParsedReport(RunTool({"--json", raw.Path()}, raw.Directory()), raw.Directory());
    EXPECT_NE(rawJson.find("{\"index\": 0, \"key\": null"), std::string::npos) << rawJson;

    const std::string copy = file.Directory() + "/copy.ivf";
    const std::string warning = "taluvo-ivf-info: " + file.Path() + ": warning: frame ";
    const struct {
        std::string keys;
        std::string range;
        std::string err;
    } copies[] = {
        {"K__K_", "3-4", ""},
        {"K__K_", "4-4",
         warning + "4 is not a key frame, so the copy may not decode; the key frame before it is "
                   "frame 3\n"},
        {"K__K_", "1-2",
         warning + "1 is not a key frame, so the copy may not decode; the key frame before it is "
                   "frame 0\n"},
        {"__K", "0-2",
         warning + "0 is not a key frame, so the copy may not decode; no frame before it is a key "
                   "frame\n"},
    };
    for (const auto &c : copies) {
        SCOPED_TRACE(c.keys + " " + c.range);
        std::ofstream(file.Path(), std::ios::binary | std::ios::trunc) << Vp8Stream(c.keys);
        const ToolRun run = RunTool({"--frames", c.range, "--output", copy, file.Path()}, file.Directory());
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.err, c.err);
        EXPECT_TRUE(std::filesystem::exists(copy));
    }
}

TEST(IvfInfoToolTest, SummaryModeGivesTheHeaderAndSummaryOnly) {
    TempFile file(IvfBytes().FileHeader(Claiming(2)).Frame(100, 'a', 7).Frame(200, 'b', 9).Bytes());
    const ToolRun full = RunTool({file.Path()}, file.Directory());
    const ToolRun summary = RunTool({"--summary", file.Path()}, file.Directory());
    EXPECT_EQ(summary.exitStatus, 0);
    std::string withoutFrames;
    std::istringstream lines(full.out);
    for (std::string line; std::getline(lines, line);) {
        withoutFrames += line.rfind("frame ", 0) == 0 ? "" : line + "\n";
    }
    EXPECT_EQ(summary.out, withoutFrames);

    const std::string json =
        ParsedReport(RunTool({"--summary", "--json", file.Path()}, file.Directory()), file.Directory());
    EXPECT_EQ(json.find("\"frames\": ["), std::string::npos) << json;
    EXPECT_NE(json.find("\"summary\": {\"bitrate\": 21360, \"claimedFrameCountMatches\": true, "
                        "\"durationSeconds\": 0.133333, \"frames\": 2"),
              std::string::npos)
        << json;
}

// Under address-space limits from where the tool can start to where it has
// all it needs: whatever allocation fails, the tool ends with exit status 1
// and a message, and a copy in progress is a stream of the frames it holds.
TEST(IvfInfoToolTest, RunsOutOfMemoryWithAMessageAndLeavesAReadableCopy) {
    if (std::string(TALUVO_TOOL_EMULATOR) != "" || std::string(TALUVO_TOOL_SANITIZE) != "") {
        GTEST_SKIP() << "an address-space limit also limits the emulator or the sanitizer's shadow memory";
    }
    constexpr uint32_t LARGE = 16u << 20;
    TempFile file(IvfBytes()
                      .FileHeader(RawClaiming(3))
                      .Frame(1000, 'a', 0)
                      .Frame(LARGE, 'b', 1)
                      .Frame(1000, 'c', 2)
                      .Bytes());
    const std::string copy = file.Directory() + "/copy.ivf";
    const std::vector<std::string> modes[] = {
        {"--frames", "0-2", "--output", copy, file.Path()},
        {file.Path()},
        {"--json", "--checksums", file.Path()},
    };
    int outOfMemory = 0;
    for (int mebibytes = 4; mebibytes <= 64; mebibytes += 2) {
        for (const auto &args : modes) {
            SCOPED_TRACE(std::to_string(mebibytes) + " MiB, " + args.front());
            std::filesystem::remove(copy);
            const ToolRun run =
                RunToolAfter("ulimit -v " + std::to_string(mebibytes * 1024), args, file.Directory());
            if (run.err.find("error while loading shared libraries") != std::string::npos) {
                continue;  // the loader's own failure, before the tool runs
            }
            ASSERT_TRUE(run.exitStatus == 0 || run.exitStatus == 1) << run.exitStatus << ": " << run.err;
            if (run.exitStatus == 1) {
                EXPECT_NE(run.err.find("memory"), std::string::npos) << run.err;
                ++outOfMemory;
            }
            if (std::filesystem::exists(copy)) {
                const ToolRun check = RunTool({copy}, file.Directory());
                EXPECT_EQ(check.exitStatus, 0) << check.err;
                EXPECT_NE(check.out.find("claimed frame count matches"), std::string::npos) << check.out;
            }
        }
    }
    EXPECT_GT(outOfMemory, 0);
}

}  // namespace
