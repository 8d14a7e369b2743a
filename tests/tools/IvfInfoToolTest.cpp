// End-to-end runs of taluvo-ivf-info on files the tests write. The tool runs
// as a child process (through the cross build's emulator where there is one),
// its standard output and error caught in files.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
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
ToolRun RunTool(const std::vector<std::string> &args, const std::string &outputDirectory) {
    std::vector<std::string> words;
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
    "time base: 30/1 (rate/scale)\n";

IvfHeaderFields Claiming(uint32_t frameCount) {
    IvfHeaderFields fields;
    fields.frameCount = frameCount;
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
    IvfBytes sample = IvfBytes().FileHeader(Claiming(3));
    uint64_t timestamp = 0;
    for (uint32_t size : {4210u, 1873u, 1922u}) {
        sample.Frame(size, 'f', timestamp++);
    }
    TempFile file(sample.Bytes(), "sample.ivf");
    const ToolRun run = RunTool({file.Path()}, file.Directory());
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, ReadmeTranscript("out/bin/taluvo-ivf-info sample.ivf"));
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
    const std::string usage = "usage: taluvo-ivf-info [--json] [--verbose] FILE\n";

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
        {{"--frames", "a.ivf"}, "unknown option --frames"},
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
                                       "print(json.dumps(json.load(open(sys.argv[1])), sort_keys=True))",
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
        "{\"error\": \"frame 1 at offset 144: payload cut short by the end of the file (44 of 200 bytes)\", "
        "\"file\": \"" +
            file.Directory() +
            "/cut \\\"quoted\\\".ivf\", "
            "\"frames\": [{\"index\": 0, \"offset\": 32, \"size\": 100, \"timestamp\": 7}], "
            "\"header\": {\"claimedFrameCount\": 3, \"fourcc\": \"VP90\", \"headerLength\": 64, \"height\": "
            "1080, "
            "\"signature\": \"DKIF\", \"timeBaseRate\": 30, \"timeBaseScale\": 1, \"version\": 0, \"width\": "
            "1920}, "
            "\"summary\": {\"claimedFrameCountMatches\": false, \"frames\": 1, \"largestSize\": 100, "
            "\"payloadBytes\": 100, \"smallestSize\": 100}, "
            "\"warnings\": [\"header length 64 instead of 32; frames are read from byte 32, as the library "
            "reads "
            "them\"]}\n");

    TempFile notIvf("RIFF and more than four bytes");
    const ToolRun refused = RunTool({"--json", notIvf.Path()}, notIvf.Directory());
    EXPECT_EQ(refused.exitStatus, 1);
    std::ofstream(jsonPath) << refused.out;
    EXPECT_EQ(ParsedBack(jsonPath, file.Directory()),
              "{\"error\": \"not an IVF file (no DKIF signature)\", \"file\": \"" + notIvf.Path() +
                  "\", \"frames\": [], \"header\": null, \"summary\": null, \"warnings\": []}\n");
}

}  // namespace
