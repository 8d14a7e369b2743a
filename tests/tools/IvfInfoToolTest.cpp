// End-to-end runs of taluvo-ivf-info on files the tests write. The tool runs
// as a child process (through the cross build's emulator where there is one),
// its standard output and error caught in files.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "HeaderBits.h"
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
    // The command is built as separate words because RunProgram takes an argument list, not a
    // shell line. Extraction with >> splits the emulator setting at white space, so a setting of
    // two words gives two arguments, and one without words adds nothing and leaves the tool itself
    // as the program. A path with a space in it could therefore not stand in the emulator setting.
    std::vector<std::string> words;
    std::istringstream emulator(TALUVO_TOOL_EMULATOR);
    for (std::string word; emulator >> word;) {
        words.push_back(word);
    }
    words.push_back(TALUVO_IVF_INFO_TOOL);
    words.insert(words.end(), args.begin(), args.end());
    // The emulator must come first, then the tool, then the arguments, since the first word is the
    // program that gets started. The streams go through unchanged; with the default value the run
    // takes whatever RunProgram does without special input or output.
    return RunProgram(words, outputDirectory, streams);
}

// A bash script run with the tool and its arguments (after the same
// emulator) as "$@".
ToolRun RunToolIn(const std::string &script, const std::vector<std::string> &args,
                  const std::string &outputDirectory) {
    // With bash -c the first word after the script becomes $0 and the rest become $1 onwards. The
    // second "bash" fills that $0 place; without it the emulator or the tool would land in $0 and
    // be missing from "$@", and the script would try to run the first argument instead.
    std::vector<std::string> words = {"bash", "-c", script, "bash"};
    std::istringstream emulator(TALUVO_TOOL_EMULATOR);
    for (std::string word; emulator >> word;) {
        words.push_back(word);
    }
    // Tool and arguments are passed as words after the script and not pasted into it, so file
    // names with spaces, quotes or a leading dash reach the tool unaltered as long as the script
    // writes "$@" in quotes.
    words.push_back(TALUVO_IVF_INFO_TOOL);
    words.insert(words.end(), args.begin(), args.end());
    return RunProgram(words, outputDirectory);
}

// The tool run after the shell commands in prefix (a cd, a ulimit, a closed
// descriptor).
ToolRun RunToolAfter(const std::string &prefix, const std::vector<std::string> &args,
                     const std::string &outputDirectory) {
    // The && keeps the tool from running when the prefix fails, so a failed cd or ulimit shows as
    // a wrong exit status instead of a run under the wrong conditions. The exec replaces the shell
    // by the tool, which inherits the directory, limits and closed descriptors, and the exit
    // status is then the tool's own. A case that needs no preparation passes "true".
    return RunToolIn(prefix + " && exec \"$@\"", args, outputDirectory);
}

// These are the report lines up to the claimed frame count, for the default values of
// IvfHeaderFields. The claim itself is left out because it changes from test to test, so each
// expectation adds its own "claimed frames" line. A change to those defaults must be made here
// too.
const std::string GOOD_HEADER_TEXT =
    "signature: DKIF\n"
    "version: 0\n"
    "header length: 32\n"
    "fourcc: VP90\n"
    "size: 1920x1080\n"
    "time base: 1/30\n";

// Sets what the header says, not what follows it: no frame is added here. Tests use that to make
// headers whose claim is right, too high or too low for the frames they append.
IvfHeaderFields Claiming(uint32_t frameCount) {
    IvfHeaderFields fields;
    fields.frameCount = frameCount;
    return fields;
}

// Raw frames (FourCC I420), which stand alone: a copy may start at any of them.
IvfHeaderFields RawClaiming(uint32_t frameCount) {
    // Builds on Claiming, so the size and time base stay the defaults and only the FourCC differs.
    // Tests that compare standard error exactly use raw frames for copies, because a copy that
    // starts at a VP8 or VP9 frame that is not a key frame makes the tool print a warning.
    IvfHeaderFields fields = Claiming(frameCount);
    fields.fourcc = "I420";
    return fields;
}

// One input file and everything the tool must answer to it. The text is compared whole and not
// searched, so an extra or missing line in the report fails the case as well.
struct ToolCase {
    const char *name;
    std::string bytes;
    int exitStatus;
    std::string out;
    std::string errAfterPath;  // standard error after "taluvo-ivf-info: PATH: "; empty for none
};

// The cases share one pair of frames, so most expected texts are cut from or added to a single
// report. A fault in the file must leave the report of the frames before it on standard output,
// including the summary, and put one line about the fault on standard error.
TEST(IvfInfoToolTest, ReportsHeaderFramesAndSummaryAndStopsAtTheFirstFault) {
    // A frame takes 12 header bytes plus its payload: frame 0 lies at 32, frame 1 at 32 + 12 + 100
    // = 144, and the file ends at 144 + 12 + 200 = 356. The timestamps 7 and 9 are 2 units apart
    // and the last frame counts for another 2, so the duration is 4/30 = 0.133333 s. The bitrate
    // covers the headers too: 356 * 8 bits / 0.133333 s = 21360 bit/s.
    const IvfBytes twoFrames = IvfBytes().FileHeader(Claiming(2)).Frame(100, 'a', 7).Frame(200, 'b', 9);
    const std::string twoFramesText =
        GOOD_HEADER_TEXT +
        "claimed frames: 2\n"
        "frame 0: timestamp 7, offset 32, size 100\n"
        "frame 1: timestamp 9, offset 144, size 200\n"
        "frames: 2, payload bytes: 300, smallest: 100, largest: 200, mean: 150.0\n"
        "duration: 0.133333 s, bitrate: 21360 bit/s\n"
        "claimed frame count matches: 2\n";
    // What remains when the walk stops at frame 1. A single frame has no timestamp distance to
    // derive a duration from, so the duration and bitrate line is absent, and the claim of 2 no
    // longer matches. The five cases with a damaged second frame share this text.
    const std::string firstFrameOnly =
        GOOD_HEADER_TEXT +
        "claimed frames: 2\n"
        "frame 0: timestamp 7, offset 32, size 100\n"
        "frames: 1, payload bytes: 100, smallest: 100, largest: 100, mean: 100.0\n"
        "claimed frame count does not match: the header claims 2, 1 read\n";
    // A header that states 64 although the frames still start at byte 32. The frame offsets in the
    // expected report therefore stay 32 and 144, the exit status stays 0 and a warning is the sole
    // effect.
    IvfHeaderFields longHeader = Claiming(2);
    longHeader.headerLength = 64;
    std::string longHeaderText = twoFramesText;
    // The count 17 is the length of "header length: 32", which is also the length of its
    // replacement. The label is searched for along with the number because 32 appears again as the
    // offset of frame 0.
    longHeaderText.replace(longHeaderText.find("header length: 32"), 17, "header length: 64");
    IvfHeaderFields oddFourcc = Claiming(0);
    // The explicit length makes exactly four bytes: A, 0x01, a backslash and the digit 1. The
    // report must write 0x01 as \x01 and the backslash itself as \x5C, so that an escape in the
    // output can't be confused with a backslash from the file.
    oddFourcc.fourcc = std::string("A\x01\\1", 4);

    // The shared twoFrames is copied before a case extends or cuts it, since the builder changes
    // the object it is called on. In the case with a third frame the file grows by 12 + 1 bytes to
    // 369 and the duration to 6/30 = 0.2 s, which gives 369 * 8 / 0.2 = 14760 bit/s. The cuts at
    // 144 + 12 + 50 and 144 + 5 leave 50 payload bytes and 5 header bytes of frame 1. The sizes 0,
    // 2^31 and 2^32 - 1 are refused by value, whatever bytes follow them.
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
    // Each case gets a file of its own, and the captured output goes to that file's directory, so
    // nothing carries over from one case to the next.
    for (const ToolCase &c : cases) {
        SCOPED_TRACE(c.name);
        TempFile file(c.bytes);
        const ToolRun run = RunTool({file.Path()}, file.Directory());
        EXPECT_EQ(run.exitStatus, c.exitStatus);
        EXPECT_EQ(run.out, c.out);
        // The path is known only now, as the file is made in the loop, so the cases hold just the
        // text after it. An empty text stands for a silent standard error and not for a line that
        // ends after the path.
        EXPECT_EQ(run.err, c.errAfterPath.empty()
                               ? ""
                               : "taluvo-ivf-info: " + file.Path() + ": " + c.errAfterPath + "\n");
    }
}

// The lines the README shows after "$ COMMAND", up to the next command or the
// end of the block.
std::string ReadmeTranscript(const std::string &command) {
    // The README is read from the source tree at test time, so editing either the transcript or
    // the tool's output without the other makes the comparison fail.
    std::ifstream readme(std::string(TALUVO_SOURCE_DIR) + "/README.md");
    std::string transcript;
    bool inside = false;
    // The order of the three steps matters. The end is tested first, so the next command or
    // closing fence is not taken in; the line is appended next; the start is looked for last, so
    // the command line itself stays out. A command the README doesn't show gives an empty string,
    // which then fails against the tool's real output.
    for (std::string line; std::getline(readme, line);) {
        if (inside && (line.rfind("$ ", 0) == 0 || line.rfind("```", 0) == 0)) {
            break;
        }
        if (inside) {
            transcript += line + "\n";
        }
        // Once set, the flag stays set until the loop ends. The command must match the whole line,
        // so a longer command that begins in the same way does not start the transcript.
        inside = inside || line == "$ " + command;
    }
    return transcript;
}

// Ties four README examples to real runs: the report, the checksums, a copy and a comparison. The
// first two run on the absolute path, which works because those reports don't print the name of a
// single file. The comparison prints its names, so it has to run inside the directory with the
// names the README uses.
TEST(IvfInfoToolTest, ReadmeTranscriptIsWhatTheToolPrints) {
    // A VP9 key frame of 1920x1080 and two inter frames: their uncompressed
    // headers up to the q index (60, 80 and 84), then filler.
    const std::string key("\x82\x49\x83\x42\x20\x77\xF0\x43\x76\x14\x07\x80", 12);
    // The length is given because the second byte is zero; from a plain literal the string would
    // end after one byte. The 7 bytes are the same fields that Vp9Inter writes for a shown frame:
    // 56 bits, the last 8 of them the q index 0x50 = 80.
    const std::string inter80("\x86\x00\x40\x92\xF0\xA0\x50", 7);
    const std::string inter84("\x86\x00\x40\x92\xF0\xA0\x54", 7);
    // The claim of 3 agrees with the three frames appended below, which the transcript needs for
    // its last line.
    IvfBytes sample = IvfBytes().FileHeader(Claiming(3));
    uint64_t timestamp = 0;
    for (const auto &[size, header] :
         {std::pair<uint32_t, std::string>{4210u, key}, {1873u, inter80}, {1922u, inter84}}) {
        // The header bytes count towards the stated size, so the filler is shorter by their
        // length: frame 0 is 12 header bytes and 4198 bytes of filler. The filler 0x86 starts with
        // the bits 100; a VP9 payload whose last byte starts with 110 could be read as ending in a
        // superframe index.
        sample.FrameHeader(size, timestamp++).Append(header + std::string(size - header.size(), '\x86'));
    }
    TempFile file(sample.Bytes(), "sample.ivf");
    const ToolRun run = RunTool({file.Path()}, file.Directory());
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, ReadmeTranscript("out/bin/taluvo-ivf-info sample.ivf"));
    const ToolRun checksums = RunTool({"--checksums", file.Path()}, file.Directory());
    EXPECT_EQ(checksums.exitStatus, 0);
    EXPECT_EQ(checksums.out, ReadmeTranscript("out/bin/taluvo-ivf-info --checksums sample.ivf"));
    // The quotes keep a directory with spaces in one word for the shell. A single quote in the
    // temporary path would end the quoting early, so the path must not contain one.
    const std::string cd = "cd '" + file.Directory() + "'";
    // Makes the second file of the comparison. It is an ASSERT because the comparison below has
    // nothing to compare when the copy was not made. Frame 1 is an inter frame, so this run also
    // has a warning to give; its text is checked in the key frame test.
    ASSERT_EQ(
        RunToolAfter(cd, {"--frames", "1-2", "--output", "cut-down.ivf", "sample.ivf"}, file.Directory())
            .exitStatus,
        0);
    const ToolRun compare = RunToolAfter(cd, {"--compare", "sample.ivf", "cut-down.ivf"}, file.Directory());
    // Status 1 here means that the files differ, not that the comparison failed: the copy lacks
    // frame 0 and the frames after it have moved down by one.
    EXPECT_EQ(compare.exitStatus, 1);
    EXPECT_EQ(compare.out, ReadmeTranscript("out/bin/taluvo-ivf-info --compare sample.ivf cut-down.ivf"));
}

// The same file is run twice so that the verbose run can be held against the quiet one: the option
// may add lines to standard error but must leave the report on standard output as it was.
TEST(IvfInfoToolTest, ShowsTheLibraryLogLinesOnlyWhenVerbose) {
    TempFile file(IvfBytes().FileHeader(Claiming(1)).Frame(10, 'a').Bytes());
    const ToolRun quiet = RunTool({file.Path()}, file.Directory());
    EXPECT_EQ(quiet.exitStatus, 0);
    EXPECT_EQ(quiet.err, "");

    const ToolRun verbose = RunTool({"--verbose", file.Path()}, file.Directory());
    EXPECT_EQ(verbose.exitStatus, 0);
    EXPECT_EQ(verbose.out, quiet.out);
    // The line number is looked up in the library source by its message text, so moving that code
    // doesn't break the test, while rewording the message does. The (0) in the expected text is
    // the number of bytes left after the one frame: reaching the regular end of the file is what
    // makes the library log this line.
    const int line = TaluvoTest::SourceLine("src/stream/StreamFileHeaderParser.cpp", "less than 12 byte");
    EXPECT_EQ(verbose.err, "E 02B90/TALUVO: VIDEO:[GetFrameInfo]:[" + std::to_string(line) +
                               "] less than 12 byte(0), stream send over\n");
}

// A directory is refused at once; a character device is read as a stream.
TEST(IvfInfoToolTest, RefusesADirectoryAndAMissingFileWithoutWaiting) {
    // The file itself is not used; the object supplies an existing directory for the captured
    // output and a place where missing.ivf surely does not exist.
    TempFile directory("");
    const std::string missing = directory.Directory() + "/missing.ivf";
    // /dev/null ends at once, so it counts as too short. /dev/zero never ends, so the run finishes
    // only if the tool judges the signature from the first bytes and does not try to read to the
    // end. The directory and the missing name fail before any byte is read.
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {"/dev/null", "shorter than the 32-byte IVF file header"},
        {"/dev/zero", "not an IVF file (no DKIF signature)"},
        {directory.Directory(), "not a regular file (a directory); only regular files can be walked"},
        {missing, "cannot open the file: No such file or directory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const ToolRun run = RunTool({c.path}, directory.Directory());
        EXPECT_EQ(run.exitStatus, 1);
        // Nothing may appear on standard output for a file without a readable header, not even
        // part of the report's header lines.
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "taluvo-ivf-info: " + c.path + ": " + c.error + "\n");
    }
}

// The help text as the source holds it; the first block is the usage.
std::string HelpText() {
    // Read afresh on each call. Comparing with this file checks that the tool prints its help text
    // byte for byte, final newline included.
    return TaluvoTest::ReadWholeFile(std::string(TALUVO_SOURCE_DIR) + "/tools/ivf_info/taluvo-ivf-info.txt");
}

TEST(IvfInfoToolTest, AnswersHelpAndVersionAndRefusesBadUsage) {
    TempFile directory("");
    // The usage ends at the first blank line. The + 1 keeps the newline that ends its last line
    // but not the blank line, which is how the text closes an error message below.
    const std::string usage = HelpText().substr(0, HelpText().find("\n\n") + 1);
    // Guards the cut above: if the help text no longer began with its usage block, every expected
    // message below would be wrong, so the test stops here with the text it found.
    ASSERT_EQ(usage.rfind("usage: taluvo-ivf-info [--json]", 0), 0u) << usage;

    const ToolRun help = RunTool({"--help"}, directory.Directory());
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.out, HelpText());
    EXPECT_EQ(help.err, "");

    const ToolRun version = RunTool({"--version"}, directory.Directory());
    EXPECT_EQ(version.exitStatus, 0);
    // The macro is a string literal joined to its neighbours at compile time. The line names the
    // version twice, once for the tool and once for the library, and both must agree with the
    // version header the test was built with.
    EXPECT_EQ(version.out,
              "taluvo-ivf-info " TALUVO_VERSION_STRING " (libtaluvobase " TALUVO_VERSION_STRING ")\n");

    // The expected messages also show how words are read. An option that needs a value takes the
    // next word whatever it looks like: in "--frames -1-2" the value is -1-2, and in "--plot
    // a.ivf" the file name is used up and no FILE is left. After -- every word is a FILE, so "--
    // --json a.ivf" gives two of them and a copy refuses that. The file names need not exist, as
    // the usage is refused before a file is opened.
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
        {{"--frames=0-1", "--output", "o.ivf", "--", "--json", "a.ivf"}, "--frames copies from one FILE"},
        {{"--compare", "a.ivf"}, "--compare takes two files, A and B"},
        {{"--compare", "a.ivf", "b.ivf", "c.ivf"}, "--compare takes two files, A and B"},
        {{"--compare", "--checksums", "a.ivf", "b.ivf"},
         "--compare compares; it does not take --frames, --summary or --checksums"},
        {{"--compare", "--frames", "0-1", "--output", "o.ivf", "a.ivf", "b.ivf"},
         "--compare compares; it does not take --frames, --summary or --checksums"},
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
        {{"--plot", "a.ivf"}, "no FILE given"},
        {{"--plot=", "a.ivf"}, "--plot takes a file name"},
        {{"--plot", "-", "a.ivf"}, "--plot takes a file name"},
        {{"--headers", "--json", "a.ivf"},
         "--headers adds lines to the text report's frames; it does not take --frames, --json, --checksums "
         "or "
         "--summary"},
        {{"--headers", "--summary", "a.ivf"},
         "--headers adds lines to the text report's frames; it does not take --frames, --json, --checksums "
         "or "
         "--summary"},
        {{"--plot", "p.svg", "a.ivf", "b.ivf"},
         "--plot draws one FILE; it does not take --compare or several FILEs"},
        {{"--plot", "p.svg", "--compare", "a.ivf", "b.ivf"},
         "--plot draws one FILE; it does not take --compare or several FILEs"},
    };
    // Status 2 sets wrong usage apart from status 1, which stands for a file or an output that
    // failed. The message names the cause, and the usage follows it on standard error so that
    // standard output stays empty for a caller that reads it.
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
    // An EXPECT, so the function can still return its text. When Python rejects the report the
    // text is empty and the caller's comparison fails too, with Python's reason shown here.
    EXPECT_EQ(python.exitStatus, 0) << python.err;
    return python.out;
}

// A picture whose header could not be read, parsed back.
const std::string NULL_PICTURE =
    "{\"height\": null, \"qIndex\": null, \"refreshFlags\": null, \"shown\": null, \"spatialId\": null, "
    "\"temporalId\": null, \"type\": null, \"width\": null}";

// Covers a report with a header, a warning, a complete frame and an error all at once, then one
// with no header at all. In JSON mode the error is part of the document, so standard error is
// empty while the exit status still says 1.
TEST(IvfInfoToolTest, JsonReportIsOneDocumentWithHeaderFramesSummaryAndError) {
    // The claim of 3, the stated header length of 64 and the cut at 200 bytes each show in the
    // report: a mismatch, a warning and an error. Frame 1 starts at 144 and its payload at 156, so
    // 44 of its 200 bytes remain. The quotes in the file name test the escaping. The payload of
    // letters a starts with the bits 01 instead of the VP9 frame marker 10, hence a picture of
    // nulls and "key": false.
    IvfHeaderFields longHeader = Claiming(3);
    longHeader.headerLength = 64;
    TempFile file(IvfBytes().FileHeader(longHeader).Frame(100, 'a', 7).Frame(200, 'b', 9).CutTo(200).Bytes(),
                  "cut \"quoted\".ivf");
    const ToolRun run = RunTool({"--json", file.Path()}, file.Directory());
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "");
    const std::string jsonPath = file.Directory() + "/report.json";
    // The stream is a temporary that is destroyed at the end of this statement, which writes and
    // closes the file before Python opens it. A named stream still open at that point could leave
    // the file incomplete.
    std::ofstream(jsonPath) << run.out;
    EXPECT_EQ(
        ParsedBack(jsonPath, file.Directory()),
        "{\"error\": {\"frame\": 1, \"kind\": \"truncated\", \"message\": \"frame 1 at offset 144: payload "
        "cut short by the end of the file (44 of 200 bytes)\", \"offset\": 144}, "
        "\"file\": \"" +
            file.Directory() +
            "/cut \\\"quoted\\\".ivf"
            "\", \"formatVersion\": 1, "
            "\"frames\": [{\"index\": 0, \"key\": false, \"offset\": 32, \"pictures\": [" +
            NULL_PICTURE +
            "], \"size\": 100, \"timestamp\": 7}], "
            "\"header\": {\"claimedFrameCount\": 3, \"fourcc\": \"VP90\", \"headerLength\": 64, \"height\": "
            "1080, "
            "\"signature\": \"DKIF\", \"timeBase\": \"1/30\", \"timeBaseRate\": 30, \"timeBaseScale\": 1, "
            "\"version\": 0, \"width\": "
            "1920}, "
            "\"summary\": {\"bitrate\": null, \"claimedFrameCountMatches\": false, \"durationSeconds\": "
            "null, \"frames\": 1, \"gop\": null, \"largestSize\": 100, \"payloadBytes\": 100, "
            "\"pictures\": {\"hidden\": 0, \"inter\": 0, \"intra-only\": 0, \"key\": 0, \"shown-again\": 0, "
            "\"switch\": 0}, \"qIndex\": null, \"resolutions\": [], \"smallestSize\": 100, "
            "\"windowBitrate\": "
            "null}, "
            "\"warnings\": [\"header length 64 instead of 32; frames are read from byte 32, as the library "
            "reads "
            "them\"]}\n");

    // Without a readable header the document keeps its outer shape: frames and warnings are empty
    // lists, header and summary are null, and the error has neither a frame nor an offset.
    TempFile notIvf("RIFF and more than four bytes");
    const ToolRun refused = RunTool({"--json", notIvf.Path()}, notIvf.Directory());
    EXPECT_EQ(refused.exitStatus, 1);
    // Opening for output empties the file first, so nothing of the longer report written before is
    // left behind the new one.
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
    // Each call overwrites report.json in the given directory. Two calls in one expression are
    // still fine, because each writes, parses and returns its string before the other begins.
    const std::string jsonPath = directory + "/report.json";
    std::ofstream(jsonPath, std::ios::binary) << run.out;
    return ParsedBack(jsonPath, directory);
}

std::string ReplaceAll(std::string text, const std::string &from, const std::string &to) {
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again: turning - into \- ends after one pass. The searched text must
    // not be empty, as an empty one is found at every position and the loop would never end.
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
    // A name with such bytes is legal for the file system but can't go into JSON as it stands. The
    // tool must still finish with status 0, since nothing is wrong with the file itself.
    const ToolRun run = RunTool({"--json", file.Path()}, file.Directory());
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_NE(ParsedReport(run, file.Directory())
                  .find("\"file\": \"" + file.Directory() + "/a\\ufffdb\\u00e9\\ufffd\\ufffd\\ufffd.ivf\""),
              std::string::npos);
}

// Writing to /dev/full fails with "No space left on device" on Linux. The message and status must
// be the same in each mode, so a script that reads the output can tell a lost report from a
// complete one.
TEST(IvfInfoToolTest, FailedWriteOfStandardOutputFailsEveryMode) {
    // Raw frames make the copy mode free of a key frame warning, which would be a second line on
    // standard error and break the exact comparison.
    TempFile file(IvfBytes().FileHeader(RawClaiming(1)).Frame(100, 'a', 7).Bytes());
    // With 3000 frames of at least 40 characters each the report passes 120,000 characters, so a
    // write can fail in the middle of it. The short reports may fit into a buffer whole and fail
    // when that is flushed at the end. Both ways must lead to the one message.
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
        // The first member is the bytes for standard input, with nullopt for none; the second is
        // the path that receives standard output. Standard error is still captured, which is how
        // the message can be checked.
        const ToolRun run = RunTool(args, file.Directory(), {std::nullopt, "/dev/full"});
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.err, "taluvo-ivf-info: cannot write to standard output: No space left on device\n");
    }
}

// Expectations are not written out: for each input and mode the run on the file is the model for
// the run on the pipe. That leaves the name as the one permitted difference.
TEST(IvfInfoToolTest, StandardInputGivesTheReportOfTheFile) {
    const IvfBytes twoFrames = IvfBytes().FileHeader(Claiming(2)).Frame(100, 'a', 7).Frame(200, 'b', 9);
    // A good file, one that ends within the payload of frame 1, and four bytes that are no IVF
    // file, so the pipe is tried for success, for an error after some output and for an error
    // before it.
    const std::string inputs[] = {twoFrames.Bytes(), IvfBytes(twoFrames).CutTo(200).Bytes(), "RIFF"};
    const std::vector<std::string> modes[] = {{}, {"--json"}, {"--checksums"}, {"--json", "--checksums"}};
    for (const std::string &bytes : inputs) {
        for (const auto &mode : modes) {
            SCOPED_TRACE(std::to_string(bytes.size()) + " bytes, " + std::to_string(mode.size()) +
                         " options");
            TempFile file(bytes);
            std::vector<std::string> fromFile = mode;
            fromFile.push_back(file.Path());
            // The name - stands for standard input. The bytes are the same ones the temporary file
            // holds, so offsets and checksums must agree as well.
            std::vector<std::string> fromPipe = mode;
            fromPipe.push_back("-");
            const ToolRun expected = RunTool(fromFile, file.Directory());
            const ToolRun run = RunTool(fromPipe, file.Directory(), {bytes, ""});
            EXPECT_EQ(run.exitStatus, expected.exitStatus);
            // JSON names the file inside the report, so that one entry is exchanged before
            // comparing. The text and checksum reports do not contain it and go through unchanged.
            // Searching for the whole entry, key included, keeps other text that might equal the
            // path out of the exchange.
            EXPECT_EQ(run.out,
                      ReplaceAll(expected.out, "\"file\": \"" + file.Path() + "\"", "\"file\": \"-\""));
            // Error lines give the path after the tool's name, so there the path is exchanged for
            // - wherever it occurs.
            EXPECT_EQ(run.err, ReplaceAll(expected.err, file.Path(), "-"));
        }
    }
}

// The two options combine: the JSON report stays complete and each frame gains a crc32. It is
// written as a string of eight hexadecimal digits, the same digits the text form prints for these
// payloads in the test of the checksum mode.
TEST(IvfInfoToolTest, JsonReportCarriesChecksumsWhenAsked) {
    TempFile file(IvfBytes().FileHeader(Claiming(2)).Frame(100, 'a', 7).Frame(200, 'b', 9).Bytes());
    const std::string parsed =
        ParsedReport(RunTool({"--checksums", "--json", file.Path()}, file.Directory()), file.Directory());
    EXPECT_NE(
        parsed.find("\"frames\": [{\"crc32\": \"af707a64\", \"index\": 0, \"key\": false, \"offset\": 32, "
                    "\"pictures\": [" +
                    NULL_PICTURE +
                    "], \"size\": 100, \"timestamp\": 7}, {\"crc32\": \"5d01e2ea\", \"index\": 1, \"key\": "
                    "false, \"offset\": 144, \"pictures\": [" +
                    NULL_PICTURE + "], \"size\": 200, \"timestamp\": 9}]"),
        std::string::npos)
        << parsed;
}

// A case of the checksum and copy modes. In args, out, err and the copy's
// expected bytes, IN stands for the input file, OUT for the copy's path and
// DIR for their directory.
struct ModeCase {
    // Names the case in a failure through SCOPED_TRACE. The letters IN, OUT and DIR are replaced
    // wherever they occur in the fields below, so the expected messages must not hold these
    // capitals for another reason.
    const char *name;
    std::vector<std::string> args;
    std::string input;
    int exitStatus;
    std::string out;
    std::string err;
    // Having no value and having a value with zero frames are different: a range after the last
    // frame still makes a file, which is a header claiming 0, while a refused copy must leave no
    // file at all.
    std::optional<std::string> copy;  // the bytes of OUT; none: OUT is not made
};

// The frame count goes into the header as given and isn't taken from the list, so a test can also
// build a stream whose claim is wrong. The result serves both as input and as the expected copy.
std::string CopyOf(uint32_t frameCount, const std::vector<std::pair<uint32_t, char>> &frames) {
    IvfBytes bytes = IvfBytes().FileHeader(RawClaiming(frameCount));
    uint64_t timestamp = 0;
    for (const auto &[size, fill] : frames) {
        // The fill letter fixes the timestamp: a is 7, b is 9 and any other letter 11. A frame
        // thus keeps its timestamp wherever it stands, and CopyOf(1, b alone) is what a copy of
        // frame 1 must look like, since copying keeps the original timestamps.
        timestamp = fill == 'a' ? 7 : fill == 'b' ? 9 : 11;
        bytes.Frame(size, fill, timestamp);
    }
    return bytes.Bytes();
}

// Runs the two modes that give up the frame report, on whole, cut and wrong input. Copies are
// checked byte for byte, so a wrong count in the copy's header fails as surely as a wrong payload.
TEST(IvfInfoToolTest, ChecksumAndCopyModes) {
    const std::string three = CopyOf(3, {{100, 'a'}, {200, 'b'}, {1, 'c'}});
    // The bytes are appended to an empty builder to get at CutTo. The cut leaves frame 0 whole and
    // 50 of the 200 payload bytes of frame 1.
    const std::string cut = IvfBytes().Append(three).CutTo(144 + 12 + 50).Bytes();
    const std::string cutText =
        "taluvo-ivf-info: IN: frame 1 at offset 144: payload cut short by the end of the "
        "file (50 of 200 bytes)\n";
    // A copy's header claims the frames it really holds: 1-5 out of three frames gives two frames
    // and a claim of 2, and a copy from the cut file holds one and claims 1. Both end with status
    // 1 because less was copied than asked for, yet what was copied is kept. A copy onto the input
    // is refused before a byte is written.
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
        // IN is replaced first, then OUT, then DIR, and each step also looks through the paths put
        // in by the step before. The temporary directory's path must therefore not contain OUT or
        // DIR in capitals.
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
        // Checked in both directions: a copy that should exist must be there, and a run that was
        // refused must not leave an empty or partial file behind.
        EXPECT_EQ(std::filesystem::exists(copy), c.copy.has_value());
        if (c.copy) {
            // Comparing inside EXPECT_TRUE keeps the binary payloads out of the failure message,
            // which EXPECT_EQ would print in full.
            EXPECT_TRUE(TaluvoTest::ReadWholeFile(copy) == *c.copy);
        }
        // Holds for each case, most of all for the copy onto the input, where opening the output
        // for writing would already have emptied the file.
        EXPECT_TRUE(TaluvoTest::ReadWholeFile(file.Path()) == c.input);
    }
}

// The same run in each spelling of the options; every error names its cause.
TEST(IvfInfoToolTest, OptionFormsAndErrorsWithTheirCause) {
    // The name starts with a dash for the sake of one case. The other cases use the absolute path,
    // which starts with a slash and so can't be taken for an option.
    TempFile file(CopyOf(2, {{100, 'a'}, {200, 'b'}}), "-dash.ivf");
    const std::string copy = file.Directory() + "/copy.ivf";
    const std::string fifo = file.Directory() + "/fifo.ivf";
    // Nothing opens this FIFO for reading. An ordinary open for writing would wait for a reader
    // without end, so the expected "No such device or address" also shows that the tool opens its
    // output without blocking.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string cd = "cd '" + file.Directory() + "'";
    // Each case is one shell prefix and one command. Opening an output, writing its header and
    // opening the input fail at different places in a run, but each message has the same form: the
    // name concerned, then what failed and the system's reason. /dev/full can be opened, so there
    // it is the write of the copy's header that fails.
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
        // An earlier case may have left a copy, which would make the existence check below pass
        // without this run having done anything. Removing a file that isn't there is no error.
        std::filesystem::remove(copy);
        const ToolRun run = RunToolAfter(c.prefix, c.args, file.Directory());
        EXPECT_EQ(run.exitStatus, c.exitStatus);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        // The expected output doubles as the flag for the copy: the two cases that report "copied"
        // write to this path, and the others must not create it.
        EXPECT_EQ(std::filesystem::exists(copy), c.out.find("copied") != std::string::npos);
    }
}

// A stream of VP8 frames: "K" a key frame, "_" another.
std::string Vp8Stream(const std::string &keys) {
    // One frame is made per character, so the claim is right without being given: "K__K_" claims
    // 5.
    IvfHeaderFields fields = Claiming(static_cast<uint32_t>(keys.size()));
    fields.fourcc = "VP80";
    IvfBytes bytes = IvfBytes().FileHeader(fields);
    uint64_t timestamp = 0;
    for (const char key : keys) {
        // In a VP8 frame the lowest bit of the first byte is 0 for a key frame, so 0x10 is one and
        // 0x11 is not. A key frame continues with the start code 9D 01 2A and the width and
        // height, low byte first, here 64 by 64. The explicit length is needed as the bytes
        // contain zeros, which would end a plain literal early.
        const std::string tag = key == 'K' ? std::string("\x10\x02\x00\x9D\x01\x2A\x40\x00\x40\x00", 10)
                                           : std::string("\x11\x02\x00\x00\x00\x00\x00\x00\x00\x00", 10);
        bytes.FrameHeader(static_cast<uint32_t>(tag.size()), timestamp++).Append(tag);
    }
    return bytes.Bytes();
}

// First checks how a key frame is marked in text and in JSON, then what a copy says when it starts
// elsewhere.
TEST(IvfInfoToolTest, KeyFramesShowInEachReportAndACopyFromAnotherFrameIsWarnedAbout) {
    TempFile file(Vp8Stream("K__K_"));
    const ToolRun text = RunTool({file.Path()}, file.Directory());
    EXPECT_EQ(text.exitStatus, 0);
    // Each frame takes 12 + 10 = 22 bytes, which gives the offsets 32, 54, 76 and 98. A frame that
    // is not a key frame has no mark in the text report, while JSON states true or false for both
    // kinds.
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
    // Raw frames have no such notion, so "key" is null there, which differs from the false of a
    // VP8 frame that was examined and found not to be one.
    TempFile raw(CopyOf(1, {{100, 'a'}}));
    const std::string rawJson =
        ParsedReport(RunTool({"--json", raw.Path()}, raw.Directory()), raw.Directory());
    EXPECT_NE(rawJson.find("{\"index\": 0, \"key\": null"), std::string::npos) << rawJson;

    const std::string copy = file.Directory() + "/copy.ivf";
    const std::string warning = "taluvo-ivf-info: " + file.Path() + ": warning: frame ";
    // The warning looks backwards from the first frame copied: in K__K_ frame 4 is told about
    // frame 3 and frame 1 about frame 0. In __K the key frame comes after the start, so none is
    // named. Key frames further on inside the range don't prevent the warning.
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
        // The same path is filled anew for each case, so the warning prefix built from it above
        // stays right. The temporary stream closes at the end of the statement, before the tool
        // reads the file.
        std::ofstream(file.Path(), std::ios::binary | std::ios::trunc) << Vp8Stream(c.keys);
        const ToolRun run = RunTool({"--frames", c.range, "--output", copy, file.Path()}, file.Directory());
        // A doubtful start is a warning and no error: the copy is made as asked and the status
        // stays 0.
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
        // The space after "frame" matters: it removes the lines of single frames but keeps the
        // summary line, which starts with "frames:". What is left of the full report must be the
        // summary report exactly.
        withoutFrames += line.rfind("frame ", 0) == 0 ? "" : line + "\n";
    }
    EXPECT_EQ(summary.out, withoutFrames);

    const std::string json =
        ParsedReport(RunTool({"--summary", "--json", file.Path()}, file.Directory()), file.Directory());
    // The bracket is part of the search since the summary has a number under the same key
    // "frames". What must be absent is the list.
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
    // Both settings are string literals, so they are made into std::string to compare their text;
    // comparing the literals directly would compare addresses.
    if (std::string(TALUVO_TOOL_EMULATOR) != "" || std::string(TALUVO_TOOL_SANITIZE) != "") {
        GTEST_SKIP() << "an address-space limit also limits the emulator or the sanitizer's shadow memory";
    }
    // 16 MiB in one payload. Limits that are enough to start the tool can then still be too small
    // for this frame, so the failure can come in the middle of a copy, with frame 0 already
    // written and frame 2 still to come.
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
    // Counts the runs that did run out of memory. Without it the test would also pass if each
    // limit were either too small for the loader or large enough for the tool, and then nothing
    // would have been tested.
    int outOfMemory = 0;
    // 31 limits from 4 to 64 MiB, each for three modes. The small steps make the shortage hit at
    // different allocations, without the test having to know where the tool allocates.
    for (int mebibytes = 4; mebibytes <= 64; mebibytes += 2) {
        for (const auto &args : modes) {
            SCOPED_TRACE(std::to_string(mebibytes) + " MiB, " + args.front());
            // What exists after the run must come from this run, since it is examined below
            // whatever the exit status was.
            std::filesystem::remove(copy);
            // ulimit -v counts in units of 1024 bytes, so 4 MiB is passed as 4096. The limit is
            // set in the shell and kept through the exec, so it applies to the tool and not to the
            // test.
            const ToolRun run =
                RunToolAfter("ulimit -v " + std::to_string(mebibytes * 1024), args, file.Directory());
            if (run.err.find("error while loading shared libraries") != std::string::npos) {
                continue;  // the loader's own failure, before the tool runs
            }
            // A crash, an abort or a kill by signal must not count as running out of memory, so
            // anything but 0 and 1 ends the test and shows what the tool said.
            ASSERT_TRUE(run.exitStatus == 0 || run.exitStatus == 1) << run.exitStatus << ": " << run.err;
            if (run.exitStatus == 1) {
                EXPECT_NE(run.err.find("memory"), std::string::npos) << run.err;
                ++outOfMemory;
            }
            // The copy may be missing if memory ran out before it was created. If it is there, it
            // is read without a limit and must pass as a whole file whose header claims the frames
            // it holds, even if the run that wrote it broke off.
            if (std::filesystem::exists(copy)) {
                const ToolRun check = RunTool({copy}, file.Directory());
                EXPECT_EQ(check.exitStatus, 0) << check.err;
                EXPECT_NE(check.out.find("claimed frame count matches"), std::string::npos) << check.out;
            }
        }
    }
    EXPECT_GT(outOfMemory, 0);
}

using TaluvoTest::VP9_SHOW_EXISTING;
using TaluvoTest::Vp9Inter;
using TaluvoTest::Vp9Key;

// A VP9 stream of payloads (each padded with zeros to its size), timestamps
// 0, 1, ... in a time base of 1/rate.
std::string Vp9Stream(const std::vector<std::pair<std::string, uint32_t>> &frames, uint32_t rate) {
    IvfHeaderFields fields = Claiming(static_cast<uint32_t>(frames.size()));
    // The time base decides how long the stream lasts: 15 frames last 1.5 s at a rate of 10 but
    // 0.5 s at 30. Tests of the one-second windows depend on this value.
    fields.timeBaseRate = rate;
    IvfBytes bytes = IvfBytes().FileHeader(fields);
    uint64_t timestamp = 0;
    for (const auto &[payload, size] : frames) {
        // The size must be at least the payload's length. The subtraction is unsigned, so a
        // smaller size would wrap round to a huge count and constructing the string would throw.
        // Zero filler can't be read as a superframe index at the end of the payload.
        bytes.FrameHeader(size, timestamp++).Append(payload + std::string(size - payload.size(), '\0'));
    }
    return bytes.Bytes();
}

TEST(IvfInfoToolTest, SummaryGivesGopsPicturesQIndexWindowBitrateAndResolutions) {
    // 1.5 s at 10 frames a second: key frames at 0 (64x64) and 10 (32x32),
    // frame 5 a superframe of a hidden frame and one shown again, frame 12
    // ten times the others' size.
    const std::string hiddenThenShown = Vp9Inter(30, false) +
                                        std::string(95 - Vp9Inter(30, false).size(), '\0') +
                                        VP9_SHOW_EXISTING + std::string("\xC1\x5F\x01\xC1", 4);
    // The stream is built from a rule and one frame is then exchanged, so the expected figures
    // follow from few numbers. Payload: 14 * 100 + 1000 = 2400 bytes. GOPs: frames 0 to 9 and 10
    // to 14, so 10 and 5 with a mean of 7.5.
    std::vector<std::pair<std::string, uint32_t>> frames;
    for (int i = 0; i < 15; ++i) {
        frames.emplace_back(i == 0    ? Vp9Key(10, 64, 64)
                            : i == 10 ? Vp9Key(10, 32, 32)
                                      : Vp9Inter(20, true),
                            i == 12 ? 1000 : 100);
    }
    // The superframe is 95 bytes of hidden frame, one byte that shows a slot again and 4 bytes of
    // index, 100 in all. In the index 0xC1 stands for two frames with sizes of one byte, 0x5F is
    // 95 and 0x01 is 1, and the marker is repeated at the end.
    frames[5] = {hiddenThenShown, 100};
    // The first three frames last 0.3 s, which is shorter than the window of one second. The
    // window line must then be missing from the text and null in JSON.
    std::vector<std::pair<std::string, uint32_t>> shortStream(frames.begin(), frames.begin() + 3);
    TempFile raw(CopyOf(2, {{100, 'a'}, {200, 'b'}}));
    // Replaces what the object was created with: the three raw frames have timestamps 0, 30 and 60
    // in units of 1/30 s, thus one frame per second. The claim of 0 is wrong on purpose of the
    // layout below, which accepts either wording of the claim line.
    std::ofstream(raw.Path(), std::ios::binary | std::ios::trunc) << IvfBytes()
                                                                         .FileHeader(RawClaiming(0))
                                                                         .Frame(100, 'a', 0)
                                                                         .Frame(200, 'b', 30)
                                                                         .Frame(50, 'c', 60)
                                                                         .Bytes();

    // The hidden picture is an inter picture too, so it counts under both: 12 shown and 1 hidden
    // make inter 13. The mean q index is (2 * 10 + 12 * 20 + 30) / 15 = 19.33, as the picture
    // shown again has none. A window holds ten frames: at least 1000 bytes or 8000 bits, and with
    // frame 12 it is 1900 bytes or 15200 bits, first reached by the window from frame 3, at 0.3 s.
    // The windows count payload without frame headers.
    const struct {
        const char *name;
        std::string bytes;
        std::string summary;  // the statistics in the parsed-back summary
        std::string text;     // their lines in the text report
    } cases[] = {
        {"two GOPs, a superframe, a large frame", Vp9Stream(frames, 10),
         "\"gop\": {\"count\": 2, \"max\": 10, \"mean\": 7.5, \"min\": 5}, \"largestSize\": 1000, "
         "\"payloadBytes\": 2400, \"pictures\": {\"hidden\": 1, \"inter\": 13, \"intra-only\": 0, \"key\": "
         "2, "
         "\"shown-again\": 1, \"switch\": 0}, \"qIndex\": {\"max\": 30, \"mean\": 19.333333, \"min\": 10}, "
         "\"resolutions\": [{\"frame\": 0, \"height\": 64, \"width\": 64}, {\"frame\": 10, \"height\": 32, "
         "\"width\": 32}], \"smallestSize\": 100, \"windowBitrate\": {\"max\": 15200, \"maxAtSeconds\": 0.3, "
         "\"min\": 8000, \"windowSeconds\": 1}}",
         "GOPs: 2, frames per GOP: min 5, max 10, mean 7.5\n"
         "pictures: key 2, inter 13, intra-only 0, switch 0, shown-again 1, hidden 1\n"
         "q index: min 10, max 30, mean 19.3\n"
         "1 s window bitrate: max 15200 bit/s at 0.300000 s, min 8000 bit/s\n"
         "resolutions: 64x64 from frame 0, 32x32 from frame 10\n"},
        {"shorter than a window", Vp9Stream(shortStream, 10),
         "\"gop\": {\"count\": 1, \"max\": 3, \"mean\": 3.0, \"min\": 3}, \"largestSize\": 100, "
         "\"payloadBytes\": 300, \"pictures\": {\"hidden\": 0, \"inter\": 2, \"intra-only\": 0, \"key\": 1, "
         "\"shown-again\": 0, \"switch\": 0}, \"qIndex\": {\"max\": 20, \"mean\": 16.666667, \"min\": 10}, "
         "\"resolutions\": [{\"frame\": 0, \"height\": 64, \"width\": 64}], \"smallestSize\": 100, "
         "\"windowBitrate\": null}",
         "GOPs: 1, frames per GOP: min 3, max 3, mean 3.0\n"
         "pictures: key 1, inter 2, intra-only 0, switch 0, shown-again 0, hidden 0\n"
         "q index: min 10, max 20, mean 16.7\n"
         "resolutions: 64x64 from frame 0\n"},
        {"raw frames at 0, 1 and 2 s, 3 s long", TaluvoTest::ReadWholeFile(raw.Path()),
         "\"gop\": null, \"largestSize\": 200, \"payloadBytes\": 350, \"pictures\": null, \"qIndex\": null, "
         "\"resolutions\": [], \"smallestSize\": 50, \"windowBitrate\": {\"max\": 1600, \"maxAtSeconds\": "
         "1.0, "
         "\"min\": 400, \"windowSeconds\": 1}}",
         "1 s window bitrate: max 1600 bit/s at 1.000000 s, min 400 bit/s\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempFile file(c.bytes);
        const std::string json =
            ParsedReport(RunTool({"--json", file.Path()}, file.Directory()), file.Directory());
        // The keys are sorted, so the top-level "frames" list comes before "summary" and would be
        // found first; starting at "summary" gives the count inside it. Within the summary the
        // statistics follow that count, from "gop" on.
        const size_t count = json.find("\"frames\": ", json.find("\"summary\": "));
        ASSERT_NE(count, std::string::npos) << json;
        // Steps over the count and the comma after it. The part compared runs from there to the
        // next top-level key, "warnings", and so includes the brace that closes the summary.
        const size_t after = json.find(", ", count) + 2;
        EXPECT_EQ(json.substr(after, json.find(", \"warnings\"") - after), c.summary) << json;
        const ToolRun text = RunTool({file.Path()}, file.Directory());
        EXPECT_EQ(text.exitStatus, 0);
        // The text "claimed frame count" fits both the line that matches and the one that doesn't,
        // but not the header's "claimed frames:". The statistics are whatever stands after that
        // line.
        const size_t matches = text.out.find("claimed frame count");
        EXPECT_EQ(text.out.substr(text.out.find('\n', matches) + 1), c.text) << text.out;
    }
}

TEST(IvfInfoToolTest, HeadersAddALinePerPictureUnderItsFrame) {
    // A hidden inter header has 57 bits and so fills 8 bytes; it is padded to the 20 bytes that
    // the index states as 0x14. With one byte for the frame shown again and 4 for the index the
    // superframe has the 25 bytes given as its size, which leaves no filler behind the index,
    // where it has to stand last.
    const std::string hidden = Vp9Inter(30, false);
    const std::string superframe = hidden + std::string(20 - hidden.size(), '\0') + VP9_SHOW_EXISTING +
                                   std::string("\xC1\x14\x01\xC1", 4);
    // Frame 1 follows at 32 + 12 + 40 = 84 and frame 2 at 84 + 12 + 25 = 121. The payload of frame
    // 2 starts with 0x40, whose first two bits are 01 and not the VP9 frame marker 10, so its
    // header can't be read.
    TempFile file(Vp9Stream({{Vp9Key(10, 64, 48), 40}, {superframe, 25}, {"\x40", 10}}, 30));
    const ToolRun run = RunTool({"--headers", file.Path()}, file.Directory());
    EXPECT_EQ(run.exitStatus, 0);
    // Cuts out the frame lines alone. The end is searched with the newline in front of "frames: 3"
    // so that it is found at the start of a line, and the + 1 keeps the newline of the last
    // picture line.
    const std::string frames =
        run.out.substr(run.out.find("frame 0:"), run.out.find("\nframes: 3") + 1 - run.out.find("frame 0:"));
    EXPECT_EQ(frames,
              "frame 0: timestamp 0, offset 32, size 40, key frame\n"
              "  picture 0: key, shown, q 10, 64x48, refresh 0xFF\n"
              "frame 1: timestamp 1, offset 84, size 25\n"
              "  picture 0: inter, hidden, q 30, refresh 0x01\n"
              "  picture 1: shown-again, shown, refresh 0x00\n"
              "frame 2: timestamp 2, offset 121, size 10\n"
              "  picture 0: header not readable\n");
    // Without --headers, the same report without the picture lines.
    std::string withoutPictures;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        // The picture lines are recognised by their indentation and the word after it. Leaving
        // them out must give the plain report, so the option may add lines but not alter one.
        withoutPictures += line.rfind("  picture ", 0) == 0 ? "" : line + "\n";
    }
    EXPECT_EQ(RunTool({file.Path()}, file.Directory()).out, withoutPictures);
}

// A stream for the plot: 15 frames over 1.5 s, two GOPs, a hidden frame.
std::string PlotStream() {
    // Built so that each kind of bar occurs and can be told apart: key frames at 0 and 10, a
    // hidden frame at 5 and inter frames elsewhere.
    std::vector<std::pair<std::string, uint32_t>> frames;
    for (int i = 0; i < 15; ++i) {
        // Frame i has q index 20 + i and 100 + 20 * i bytes, so no two inter frames are alike and
        // a bar with the wrong label is noticed. Frame 5, for example, is hidden with q 25 and 200
        // bytes. The key frames have 900 bytes, more than the 380 of the largest inter frame.
        frames.emplace_back(
            i == 0 || i == 10 ? Vp9Key(10, 64, 64) : Vp9Inter(20 + static_cast<uint32_t>(i), i != 5),
            i == 0 || i == 10 ? 900 : 100 + 20 * static_cast<uint32_t>(i));
    }
    return Vp9Stream(frames, 10);
}

TEST(IvfInfoToolTest, PlotIsOneSelfContainedSvgWithATitlePerFramesBar) {
    // The angle brackets in the name would break the XML if the tool wrote them into the title
    // unescaped. After parsing, the title must hold the name as it is.
    TempFile file(PlotStream(), "stream <1>.ivf");
    const std::string plot = file.Directory() + "/plot.svg";
    const ToolRun plain = RunTool({file.Path()}, file.Directory());
    // The plot is made beside each of three kinds of report and is written again each time, so its
    // content must not depend on the mode of the report.
    for (const std::vector<std::string> &mode : {std::vector<std::string>{}, {"--json"}, {"--checksums"}}) {
        SCOPED_TRACE(mode.empty() ? "text" : mode.front());
        std::vector<std::string> args = mode;
        args.insert(args.end(), {"--plot", plot, file.Path()});
        const ToolRun run = RunTool(args, file.Directory());
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.err, "");
        // The XML parsed: no script, no reference to anything outside, a
        // <title> per bar.
        const ToolRun check = RunProgram(
            {"python3", "-c",
             "import sys, xml.etree.ElementTree as ET\n"
             "ns = '{http://www.w3.org/2000/svg}'\n"
             "root = ET.parse(sys.argv[1]).getroot()\n"
             "assert root.tag == ns + 'svg', root.tag\n"
             "for e in root.iter():\n"
             "    assert e.tag not in (ns + 'script', ns + 'image', ns + 'use', ns + 'foreignObject'), "
             "e.tag\n"
             "    assert not any('href' in k or 'url(' in v for k, v in e.attrib.items()), e.attrib\n"
             "print(root.find(ns + 'title').text)\n"
             "for bar in root.find(ns + \"g[@id='sizes']\").iter(ns + 'rect'):\n"
             "    print(bar.find(ns + 'title').text)\n"
             "print(len(root.find(ns + 'polyline').get('points').split()), 'windows')\n",
             plot},
            file.Directory());
        EXPECT_EQ(check.exitStatus, 0) << check.err;
        // The size in the title is the one from the IVF header, 1920x1080, and not the 64x64 of
        // the key frames. The byte count is that of the whole file.
        std::string expected = file.Path() + ": VP90 1920x1080, " +
                               std::to_string(TaluvoTest::ReadWholeFile(file.Path()).size()) + " bytes\n";
        // The bars must come in frame order with the figures PlotStream gave them. Frame 5 is
        // labelled hidden and not inter, although its picture is an inter picture as well.
        for (int i = 0; i < 15; ++i) {
            const bool key = i == 0 || i == 10;
            expected += "frame " + std::to_string(i) + ": " + std::to_string(key ? 900 : 100 + 20 * i) +
                        " bytes, " +
                        (key      ? "key, q 10"
                         : i == 5 ? "hidden, q 25"
                                  : "inter, q " + std::to_string(20 + i)) +
                        "\n";
        }
        // The bitrate line has one point per window of a second that fits into the stream: with
        // 1.5 s at 10 frames a second the windows begin at frames 0 to 5.
        EXPECT_EQ(check.out, expected + "6 windows\n");
    }
    // Asking for a plot must not change the report on standard output.
    EXPECT_EQ(RunTool({"--plot", plot, file.Path()}, file.Directory()).out, plain.out);
}

// What PNG file the renderer made: "WIDTHxHEIGHT", then the number of its
// pixels of each colour asked for (RRGGBB) in turn.
std::string PngSummary(const std::string &png, const std::vector<std::string> &colours,
                       const std::string &directory) {
    // Decodes the PNG with Python's standard library alone: it joins the IDAT chunks, unpacks them
    // and undoes the filter of each row, where filter 0 leaves the row as it is. It accepts 8-bit
    // RGB and RGBA without interlacing and stops with an error on anything else. Pixels are
    // compared by exact colour, so blended pixels at the edge of a shape don't count for it, and
    // alpha is ignored.
    std::vector<std::string> words = {
        "python3", "-c",
        "import sys, struct, zlib\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "assert data[:8] == b'\\x89PNG\\r\\n\\x1a\\n'\n"
        "at, idat = 8, b''\n"
        "while at < len(data):\n"
        "    n, kind = struct.unpack('>I4s', data[at:at + 8])\n"
        "    body = data[at + 8:at + 8 + n]\n"
        "    if kind == b'IHDR': w, h, depth, ctype, _, _, lace = struct.unpack('>IIBBBBB', body)\n"
        "    if kind == b'IDAT': idat += body\n"
        "    at += 12 + n\n"
        "assert depth == 8 and ctype in (2, 6) and lace == 0, (depth, ctype, lace)\n"
        "bpp = 3 if ctype == 2 else 4\n"
        "raw, stride, rows, prev = zlib.decompress(idat), w * bpp, [], bytearray(w * bpp)\n"
        "for y in range(h):\n"
        "    f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])\n"
        "    for i in range(stride):\n"
        "        a = line[i - bpp] if i >= bpp else 0\n"
        "        b = prev[i]\n"
        "        c = prev[i - bpp] if i >= bpp else 0\n"
        "        if f == 1: line[i] = (line[i] + a) & 255\n"
        "        elif f == 2: line[i] = (line[i] + b) & 255\n"
        "        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255\n"
        "        elif f == 4:\n"
        "            p = a + b - c\n"
        "            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)\n"
        "            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255\n"
        "    rows.append(line)\n"
        "    prev = line\n"
        "counts = {}\n"
        "for line in rows:\n"
        "    for x in range(w):\n"
        "        key = line[x * bpp:x * bpp + 3].hex()\n"
        "        counts[key] = counts.get(key, 0) + 1\n"
        "print('%dx%d' % (w, h), *[counts.get(c.lower(), 0) for c in sys.argv[2:]])\n",
        png};
    // The colours follow the PNG's path, so the script finds them from its third argument on and
    // prints the counts in the same order.
    words.insert(words.end(), colours.begin(), colours.end());
    const ToolRun run = RunProgram(words, directory);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    return run.out;
}

// The colours of a key frame's bar, an inter frame's, a hidden frame's and
// the bitrate line.
const std::vector<std::string> PLOT_COLOURS = {"d62728", "1f77b4", "ff7f0e", "2ca02c"};

// Every colour asked for shows in at least this many pixels.
void ExpectColoursShown(const std::string &summary, const std::string &size) {
    // The words must come from PngSummary called with PLOT_COLOURS, as the counts are matched to
    // the colours by position and not by name.
    std::istringstream words(summary);
    std::string shownSize;
    words >> shownSize;
    EXPECT_EQ(shownSize, size) << summary;
    for (const std::string &colour : PLOT_COLOURS) {
        // Starts at zero for each colour, so a count missing from the summary fails the check
        // instead of repeating the one before. The bound of 20 asks for a visible shape but leaves
        // renderers free to draw edges differently.
        long pixels = 0;
        words >> pixels;
        EXPECT_GT(pixels, 20) << colour << " in " << summary;
    }
}

TEST(IvfInfoToolTest, PlotRendersInLibrsvg) {
    // The path was set when the build was configured. The test is skipped and not failed without
    // the program, since the plot's structure is checked in the test before this one in any case.
    if (std::string(TALUVO_RSVG_CONVERT).empty()) {
        GTEST_SKIP()
            << "rsvg-convert was not found when the build was configured (Debian package librsvg2-bin)";
    }
    TempFile file(PlotStream());
    const std::string plot = file.Directory() + "/plot.svg";
    ASSERT_EQ(RunTool({"--plot", plot, file.Path()}, file.Directory()).exitStatus, 0);
    const std::string png = file.Directory() + "/plot.png";
    const ToolRun render = RunProgram({TALUVO_RSVG_CONVERT, "-o", png, plot}, file.Directory());
    ASSERT_EQ(render.exitStatus, 0) << render.err;
    // The renderer must have no complaint about the SVG, not even one that lets it finish with
    // status 0.
    EXPECT_EQ(render.err, "");
    // Without size options the picture must come out at the plot's own size of 1000 by 580 pixels.
    ExpectColoursShown(PngSummary(png, PLOT_COLOURS, file.Directory()), "1000x580");
}

TEST(IvfInfoToolTest, PlotRendersInABrowser) {
    if (std::string(TALUVO_CHROMIUM).empty()) {
        GTEST_SKIP() << "chromium was not found when the build was configured (Debian package chromium)";
    }
    TempFile file(PlotStream());
    const std::string plot = file.Directory() + "/plot.svg";
    ASSERT_EQ(RunTool({"--plot", plot, file.Path()}, file.Directory()).exitStatus, 0);
    const std::string png = file.Directory() + "/screenshot.png";
    // A profile inside the temporary directory keeps the run apart from the profile of whoever
    // runs the test, and from another browser that is already running with it.
    const std::string profile = file.Directory() + "/profile";
    // The window has the plot's size, so the screenshot shows all of it and can be held to the
    // same 1000x580 as the other renderer. The options against networking, updates and sync keep
    // the browser from work that has nothing to do with a local file.
    std::vector<std::string> words = {TALUVO_CHROMIUM,
                                      "--headless",
                                      "--disable-gpu",
                                      "--disable-quic",
                                      "--no-first-run",
                                      "--disable-background-networking",
                                      "--disable-component-update",
                                      "--disable-sync",
                                      "--user-data-dir=" + profile,
                                      "--window-size=1000,580",
                                      "--screenshot=" + png};
    if (getuid() == 0) {
        words.push_back("--no-sandbox");  // the browser's sandbox refuses to run as root
    }
    words.push_back("file://" + plot);
    const ToolRun render = RunProgram(words, file.Directory());
    // Standard error is shown on failure but not required to be empty, unlike with the other
    // renderer.
    ASSERT_EQ(render.exitStatus, 0) << render.err;
    ExpectColoursShown(PngSummary(png, PLOT_COLOURS, file.Directory()), "1000x580");
}

TEST(IvfInfoToolTest, PlotNeverGoesOverTheInput) {
    // The stream is kept in memory so that the file can be compared with it after each attempt.
    const std::string stream = PlotStream();
    TempFile file(stream);
    const std::string link = file.Directory() + "/link.ivf";
    const std::string hardLink = file.Directory() + "/hard.ivf";
    // A symbolic and a hard link name the same file by other paths. Comparing path strings would
    // miss both, so the refusal has to rest on which file is behind the name.
    ASSERT_EQ(symlink(file.Path().c_str(), link.c_str()), 0);
    // The :: is needed because the string named link hides the function of that name in this
    // scope.
    ASSERT_EQ(::link(file.Path().c_str(), hardLink.c_str()), 0);
    for (const std::string &plot : {file.Path(), link, hardLink}) {
        SCOPED_TRACE(plot);
        const ToolRun run = RunTool({"--plot", plot, file.Path()}, file.Directory());
        EXPECT_EQ(run.exitStatus, 1);
        // The refusal must come before the report, so nothing is printed on standard output even
        // though the input itself is readable.
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err,
                  "taluvo-ivf-info: " + plot + ": is FILE itself; the plot needs a file of its own\n");
        EXPECT_TRUE(TaluvoTest::ReadWholeFile(file.Path()) == stream);
    }
    const std::string copy = file.Directory() + "/copy.ivf";
    std::ofstream(copy) << "an earlier copy";
    // The copy and the plot are given the same name, once for a file that exists and once for one
    // that doesn't. The first must keep its content and the second must not be created, so the
    // clash has to be found before either output is opened for writing.
    for (const std::string &output : {copy, file.Directory() + "/new.ivf"}) {
        SCOPED_TRACE(output);
        const ToolRun both =
            RunTool({"--frames", "0-1", "--output", output, "--plot", output, file.Path()}, file.Directory());
        EXPECT_EQ(both.exitStatus, 1);
        EXPECT_EQ(both.err, "taluvo-ivf-info: " + output +
                                ": is the copy's file too; the plot needs a file of its own\n");
    }
    EXPECT_TRUE(TaluvoTest::ReadWholeFile(copy) == "an earlier copy");
    EXPECT_FALSE(std::filesystem::exists(file.Directory() + "/new.ivf"));
    // An ordinary failure to create the plot, which names the system's reason.
    const ToolRun missing =
        RunTool({"--plot", file.Directory() + "/missing/plot.svg", file.Path()}, file.Directory());
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_EQ(missing.err, "taluvo-ivf-info: " + file.Directory() +
                               "/missing/plot.svg: cannot create the plot: No such file or directory\n");
}

// Runs where a file could come to harm or a pipe stands for a file: the
// input is never written, and every copy is whole. In script, args, out and
// err, IN stands for the input (three raw frames), DIR for its directory;
// "$@" in script runs the tool.
TEST(IvfInfoToolTest, NeverHarmsAFileAndCopiesThroughPipes) {
    const std::string three = CopyOf(3, {{100, 'a'}, {200, 'b'}, {1, 'c'}});
    const std::string twoFrames = CopyOf(2, {{100, 'a'}, {200, 'b'}});
    // Put in front of a case's arguments when these start with an output name, so such cases list
    // only the output and the input. Frames 0 and 1 are copied and not all three, which makes a
    // correct copy differ from the input.
    const std::vector<std::string> copyTo = {"--frames", "0-1", "--output"};
    const std::string checksums =
        "frame 0: timestamp 7, size 100, crc32 af707a64\n"
        "frame 1: timestamp 9, size 200, crc32 5d01e2ea\n"
        "frame 2: timestamp 11, size 1, crc32 06b9df6f\n";
    // The cat in the background waits in its open until the tool opens the FIFO for reading, so
    // the order in which the two start does not matter.
    const std::string feedFifo = "mkfifo DIR/in.fifo && { cat IN > DIR/in.fifo & } && \"$@\"";
    // cat holds the FIFO's reading end from the start (opened by the script,
    // so that it cannot come after the tool has gone), and the script holds a
    // writing end until the tool is done, so that cat meets no end of file
    // before the tool's writes; cat ends once both are closed.
    const std::string drainFifo =
        "mkfifo DIR/fifo && exec 3<>DIR/fifo 4<DIR/fifo && { cat <&4 3>&- 4<&- > DIR/copy.ivf & } && "
        "exec 4<&- && \"$@\" 3>&-; status=$?; exec 3>&-; wait; exit $status";
    // When the copy goes to standard output, the line "2 frames copied" moves to standard error so
    // that it can't end up in the stream; this also holds when OUT names the file that standard
    // output is directed to. The cases with >> append, because > would have the shell empty the
    // input before the tool could refuse. In the pipe case PIPESTATUS[0] passes on the tool's
    // status, where the shell would give that of cat. In the FIFO case the wait lets cat finish
    // the file before it is compared.
    const struct {
        const char *name;
        std::string script;
        std::vector<std::string> args;
        int exitStatus;
        std::string out;
        std::string err;
        std::string copyPath;  // where the copy of frames 0-1 must be; empty for none
    } cases[] = {
        {"OUT a link to a missing file",
         "ln -s target.ivf DIR/link.ivf && \"$@\"",
         {"DIR/link.ivf", "IN"},
         0,
         "2 frames copied to DIR/link.ivf\n",
         "",
         "DIR/target.ivf"},
        {"/dev/stdout while standard output is closed",
         "exec >&- && \"$@\"",
         {"/dev/stdout", "IN"},
         1,
         "",
         "taluvo-ivf-info: cannot write to standard output: Bad file descriptor\n",
         ""},
        {"- while standard output is closed",
         "exec >&- && \"$@\"",
         {"-", "IN"},
         1,
         "",
         "taluvo-ivf-info: -: standard output is closed\n",
         ""},
        {"/dev/stdout into a file",
         "\"$@\" > DIR/copy.ivf",
         {"/dev/stdout", "IN"},
         0,
         "",
         "2 frames copied to /dev/stdout\n",
         "DIR/copy.ivf"},
        {"- into a file",
         "\"$@\" > DIR/copy.ivf",
         {"-", "IN"},
         0,
         "",
         "2 frames copied to -\n",
         "DIR/copy.ivf"},
        {"OUT where standard output goes",
         "\"$@\" > DIR/copy.ivf",
         {"DIR/copy.ivf", "IN"},
         0,
         "",
         "2 frames copied to DIR/copy.ivf\n",
         "DIR/copy.ivf"},
        {"- appended to FILE itself",
         "\"$@\" >> IN",
         {"-", "IN"},
         1,
         "",
         "taluvo-ivf-info: -: is FILE itself; the copy needs a file of its own\n",
         ""},
        {"/dev/stdout appended to FILE itself",
         "\"$@\" >> IN",
         {"/dev/stdout", "IN"},
         1,
         "",
         "taluvo-ivf-info: /dev/stdout: is FILE itself; the copy needs a file of its own\n",
         ""},
        {"- into a pipe",
         "\"$@\" | cat > DIR/copy.ivf; exit ${PIPESTATUS[0]}",
         {"-", "IN"},
         0,
         "",
         "2 frames copied to -\n",
         "DIR/copy.ivf"},
        {"OUT a FIFO with a reader",
         drainFifo,
         {"DIR/fifo", "IN"},
         0,
         "2 frames copied to DIR/fifo\n",
         "",
         "DIR/copy.ivf"},
        {"FILE a FIFO, copied",
         feedFifo,
         {"DIR/copy.ivf", "DIR/in.fifo"},
         0,
         "2 frames copied to DIR/copy.ivf\n",
         "",
         "DIR/copy.ivf"},
        {"FILE /dev/stdin, a pipe", "cat IN | \"$@\"", {"--checksums", "/dev/stdin"}, 0, checksums, "", ""},
        {"FILE <(...)", "\"$@\" <(cat IN)", {"--checksums"}, 0, checksums, "", ""},
        {"FILE a FIFO", feedFifo, {"--checksums", "DIR/in.fifo"}, 0, checksums, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempFile file(three);
        // Used on the script as well as on the arguments and expected texts. The input is replaced
        // before the directory, and the path put in for IN is searched again for DIR.
        const auto expand = [&](const std::string &text) {
            return ReplaceAll(ReplaceAll(text, "IN", file.Path()), "DIR", file.Directory());
        };
        // A case that starts with an option brings its whole command line; one that starts with a
        // file name or a single - is a copy and gets the copy options in front.
        std::vector<std::string> args =
            c.args.front().rfind("--", 0) == 0 ? std::vector<std::string>{} : copyTo;
        for (const std::string &arg : c.args) {
            args.push_back(expand(arg));
        }
        const ToolRun run = RunToolIn(expand(c.script), args, file.Directory());
        EXPECT_EQ(run.exitStatus, c.exitStatus);
        EXPECT_EQ(run.out, expand(c.out));
        EXPECT_EQ(run.err, expand(c.err));
        // Checked after each case, since the input must survive even where the shell has opened it
        // for appending.
        EXPECT_TRUE(TaluvoTest::ReadWholeFile(file.Path()) == three);
        if (!c.copyPath.empty()) {
            // The path is expanded here and may differ from the output the tool was given: behind
            // a link it is the target, and behind a pipe the file that cat wrote.
            EXPECT_TRUE(TaluvoTest::ReadWholeFile(expand(c.copyPath)) == twoFrames);
        }
        // A file of this name would mean that - had been taken as a file name and not as standard
        // output.
        EXPECT_FALSE(std::filesystem::exists(file.Directory() + "/-"));
    }
}

// Several FILEs: each report as the file alone gives it, in turn; the exit
// status is the worst.
TEST(IvfInfoToolTest, SeveralFilesAreReportedInTurnWithTheWorstStatus) {
    // The second file is written into the directory of the first. Cut at 200 bytes it has a whole
    // frame 0 and 44 of the 200 payload bytes of frame 1.
    TempFile good(CopyOf(2, {{100, 'a'}, {200, 'b'}}), "good.ivf");
    const std::string cutPath = good.Directory() + "/cut.ivf";
    std::ofstream(cutPath, std::ios::binary)
        << IvfBytes().Append(CopyOf(2, {{100, 'a'}, {200, 'b'}})).CutTo(200).Bytes();
    const std::vector<std::string> modes[] = {{}, {"--summary"}, {"--checksums"}};
    for (const auto &mode : modes) {
        SCOPED_TRACE(mode.empty() ? "text" : mode.front());
        std::vector<std::string> both = mode;
        // The damaged file stands in the middle: the last file is good again, so the status of 1
        // shows that the worst result counts and not the last, and the third report shows that an
        // error doesn't end the run.
        both.insert(both.end(), {good.Path(), cutPath, good.Path()});
        const ToolRun run = RunTool(both, good.Directory());
        std::vector<std::string> alone = mode;
        alone.push_back(good.Path());
        const ToolRun first = RunTool(alone, good.Directory());
        // The same argument list is used again with just the file exchanged, so the mode is the
        // same for both single runs.
        alone.back() = cutPath;
        const ToolRun second = RunTool(alone, good.Directory());
        EXPECT_EQ(run.exitStatus, 1);
        // Each report has a line with its file's name in front and a blank line between it and the
        // one before. A run with one file prints neither, which is why the single reports can be
        // put together here.
        EXPECT_EQ(run.out, "file: " + good.Path() + "\n" + first.out + "\nfile: " + cutPath + "\n" +
                               second.out + "\nfile: " + good.Path() + "\n" + first.out);
        // The good files contribute nothing, so the errors of the joint run are those of the cut
        // file alone.
        EXPECT_EQ(run.err, second.err);
    }

    // JSON Lines: one document per line, each the document of the file alone.
    const ToolRun lines = RunTool({"--json", "--checksums", good.Path(), cutPath}, good.Directory());
    EXPECT_EQ(lines.exitStatus, 1);
    std::istringstream documents(lines.out);
    for (const std::string &path : {good.Path(), cutPath}) {
        SCOPED_TRACE(path);
        std::string line;
        ASSERT_TRUE(std::getline(documents, line));
        // The line is wrapped in a ToolRun so that it can take the same way through Python as a
        // real run. The comparison is made on the parsed form, so the spacing of the two outputs
        // doesn't matter.
        EXPECT_EQ(ParsedReport({0, line, ""}, good.Directory()),
                  ParsedReport(RunTool({"--json", "--checksums", path}, good.Directory()), good.Directory()));
    }
    std::string rest;
    // Two files must give two lines: a further one, even if empty, would be read here and fail the
    // check.
    EXPECT_FALSE(std::getline(documents, rest)) << rest;
    const ToolRun fine = RunTool({"--json", good.Path(), good.Path()}, good.Directory());
    EXPECT_EQ(fine.exitStatus, 0);
}

// --compare on a file and its variants. In out, A and B stand for the paths.
TEST(IvfInfoToolTest, CompareSaysIdenticalOrWhereTheFilesPart) {
    // This is file A in every case; the table describes B. With A always whole, an error can come
    // from B alone.
    const std::string three = CopyOf(3, {{100, 'a'}, {200, 'b'}, {1, 'c'}});
    // Differs from the other header in the width only, to show that a header alone can make files
    // different: the result is status 1 with no differing frame.
    IvfHeaderFields narrow = RawClaiming(3);
    narrow.width = 1280;
    // The three frames with the first one's timestamp and the second one's
    // bytes as given.
    const auto variant = [](uint64_t firstTimestamp, char secondFill) {
        return IvfBytes()
            .FileHeader(RawClaiming(3))
            .Frame(100, 'a', firstTimestamp)
            .Frame(200, secondFill, 9)
            .Frame(1, 'c', 11)
            .Bytes();
    };
    // Frames are matched by index, and a frame that one file lacks counts as differing. With a
    // size changed in frame 1 and frame 2 missing the count is therefore 2, and for the cut file
    // frames 1 and 2 are both missing. In the case with a frame more the header still claims 3 in
    // both files, so it adds no header difference.
    const struct {
        const char *name;
        std::string b;
        int exitStatus;
        std::string out;   // after "A: A, 3 frames\nB: B, "
        std::string json;  // the parsed "compare" object, from "differingFrames" on; empty: not checked
    } cases[] = {
        {"identical", three, 0, "3 frames\nidentical\n",
         "\"differingFrames\": 0, \"errors\": [null, null], \"files\": [\"A\", \"B\"], \"firstDifference\": "
         "null, "
         "\"frames\": [3, 3], \"header\": {}, \"identical\": true}"},
        {"payload", variant(7, 'x'), 1,
         "3 frames\nfirst difference: frame 1: crc32 5d01e2ea / 7ecb6ba6\ndiffering frames: 1\n",
         "\"differingFrames\": 1, \"errors\": [null, null], \"files\": [\"A\", \"B\"], \"firstDifference\": "
         "{\"frame\": 1, \"what\": [\"crc32\"]}, \"frames\": [3, 3], \"header\": {}, \"identical\": false}"},
        {"size, and a frame fewer", CopyOf(2, {{100, 'a'}, {201, 'b'}}), 1,
         "2 frames\nheader differs: claimedFrameCount 3 / 2\nfirst difference: frame 1: size 200 / 201, "
         "crc32 "
         "5d01e2ea / 313ce57d\ndiffering frames: 2\n",
         "\"differingFrames\": 2, \"errors\": [null, null], \"files\": [\"A\", \"B\"], \"firstDifference\": "
         "{\"frame\": 1, \"what\": [\"size\", \"crc32\"]}, \"frames\": [3, 2], \"header\": "
         "{\"claimedFrameCount\": "
         "[3, 2]}, \"identical\": false}"},
        {"timestamp", variant(8, 'b'), 1,
         "3 frames\nfirst difference: frame 0: timestamp 7 / 8\ndiffering frames: 1\n", ""},
        {"a frame more", CopyOf(3, {{100, 'a'}, {200, 'b'}, {1, 'c'}, {1, 'c'}}), 1,
         "4 frames\nfirst difference: frame 3: only in B\ndiffering frames: 1\n",
         "\"differingFrames\": 1, \"errors\": [null, null], \"files\": [\"A\", \"B\"], \"firstDifference\": "
         "{\"frame\": 3, \"what\": [\"count\"]}, \"frames\": [3, 4], \"header\": {}, \"identical\": false}"},
        {"header only",
         IvfBytes().FileHeader(narrow).Frame(100, 'a', 7).Frame(200, 'b', 9).Frame(1, 'c', 11).Bytes(), 1,
         "3 frames\nheader differs: width 1920 / 1280\ndiffering frames: 0\n", ""},
        {"cut short", IvfBytes().Append(three).CutTo(200).Bytes(), 1,
         "1 frame\nfirst difference: frame 1: only in A\ndiffering frames: 2\n",
         "\"differingFrames\": 2, \"errors\": [null, \"frame 1 at offset 144: payload cut short by the end "
         "of the "
         "file (44 of 200 bytes)\"], \"files\": [\"A\", \"B\"], \"firstDifference\": {\"frame\": 1, "
         "\"what\": "
         "[\"count\"]}, \"frames\": [3, 1], \"header\": {}, \"identical\": false}"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempFile a(three, "a.ivf");
        const std::string b = a.Directory() + "/b.ivf";
        std::ofstream(b, std::ios::binary) << c.b;
        // The letters are replaced with their quotes, so only whole strings "A" and "B" are
        // exchanged and capitals elsewhere in the JSON text stay as they are.
        const auto names = [&](const std::string &text) {
            return ReplaceAll(ReplaceAll(text, "\"A\"", "\"" + a.Path() + "\""), "\"B\"", "\"" + b + "\"");
        };
        const ToolRun run = RunTool({"--compare", a.Path(), b}, a.Directory());
        EXPECT_EQ(run.exitStatus, c.exitStatus);
        EXPECT_EQ(run.out, "A: " + a.Path() + ", 3 frames\nB: " + b + ", " + c.out);
        const ToolRun json = RunTool({"--compare", "--json", a.Path(), b}, a.Directory());
        // Text and JSON must agree on the status and on standard error. Unlike the report of one
        // file, a comparison in JSON still prints a file's error to standard error, besides
        // listing it under "errors".
        EXPECT_EQ(json.exitStatus, c.exitStatus);
        EXPECT_EQ(json.err, run.err);
        // The expected error is derived from the case and not stored in it: "1 frame" followed by
        // a line end occurs only for the cut file, since the other files have two or more frames.
        EXPECT_EQ(run.err,
                  c.exitStatus == 0 || c.out.find("1 frame\n") == std::string::npos
                      ? ""
                      : "taluvo-ivf-info: " + b +
                            ": frame 1 at offset 144: payload cut short by the end of the file (44 of "
                            "200 bytes)\n");
        const std::string parsed = ParsedReport(json, a.Directory());
        // These two checks hold for the cases without a JSON text too: with sorted keys the
        // document must start with "compare" and end with the format version.
        EXPECT_EQ(parsed.rfind("{\"compare\": {\"differingFrames\": ", 0), 0u) << parsed;
        EXPECT_NE(parsed.find("\"formatVersion\": 1}"), std::string::npos) << parsed;
        if (!c.json.empty()) {
            EXPECT_EQ(parsed, "{\"compare\": {" + names(c.json) + ", \"formatVersion\": 1}\n");
        }
    }
}

// The man page says what --help says: every word of the help text in order
// (headings in upper case), as groff renders the page the build wrote.
TEST(IvfInfoToolTest, ManPageHoldsTheHelpText) {
    // The page the build made is checked in two ways: its source for the option terms, which needs
    // no other program, and its rendered text for the words.
    const std::string page = TaluvoTest::ReadWholeFile(TALUVO_IVF_INFO_MAN_PAGE);
    std::istringstream help(HelpText());
    for (std::string line; std::getline(help, line);) {
        if (line.rfind("  -", 0) == 0) {
            // An option's term begins after the two leading spaces and ends at the next pair of
            // spaces, where its description starts. On a line without such a pair the term is the
            // rest of the line, as the count is then larger than what is left.
            const std::string term = line.substr(2, line.find("  ", 2) - 2);
            // The page must have each term on a bold line of its own with the dashes written as
            // \-, which is how roff marks a real minus sign; a bare - may be rendered as a hyphen
            // that can't be found or copied as an option.
            EXPECT_NE(page.find(".B " + ReplaceAll(term, "-", "\\-") + "\n"), std::string::npos) << term;
        }
    }
    // Placed after the check of the terms, so those are tested even where groff is missing.
    if (std::string(TALUVO_GROFF).empty()) {
        GTEST_SKIP() << "groff was not found when the build was configured (Debian package groff-base)";
    }
    TempFile directory("");
    // HY=0 turns hyphenation off, since a word split at a line end would not be found. -ww turns
    // on all warnings, which the empty standard error below then rules out. The options passed on
    // with -P make the terminal output plain text, without the overstriking or escape sequences
    // for bold and underline that would get into the words.
    const ToolRun rendered =
        RunProgram({TALUVO_GROFF, "-man", "-Tutf8", "-rHY=0", "-ww", "-P-cbou", TALUVO_IVF_INFO_MAN_PAGE},
                   directory.Directory());
    EXPECT_EQ(rendered.exitStatus, 0);
    EXPECT_EQ(rendered.err, "");
    const auto words = [](const std::string &text) {
        std::vector<std::string> list;
        std::istringstream stream(text);
        for (std::string word; stream >> word;) {
            // The case is levelled because headings are in upper case on the page. The parameter
            // is unsigned char because tolower is undefined for negative values, which the bytes
            // of UTF-8 characters can be as plain char.
            std::transform(word.begin(), word.end(), word.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            // The help text ends its headings with a colon where the page has none, so trailing
            // colons are dropped from both. A word made of colons alone becomes empty; the test
            // for empty keeps back() from being called on it then.
            while (!word.empty() && word.back() == ':') {
                word.pop_back();
            }
            list.push_back(word);
        }
        return list;
    };
    const std::vector<std::string> pageWords = words(rendered.out);
    auto at = pageWords.begin();
    // "usage:" is taken out because the page need not contain that word. The help's words must
    // form a subsequence of the page's: the page may have more words between them, such as its own
    // headings and footer, but none may be missing or out of order.
    for (const std::string &word : words(ReplaceAll(HelpText(), "usage:", ""))) {
        // The search starts where the last match ended, so the order is checked along with the
        // presence.
        at = std::find(at, pageWords.end(), word);
        ASSERT_NE(at, pageWords.end()) << "the man page lacks \"" << word << "\" where the help text has it";
        // Steps past the word just matched, so that a word which the help text has twice must also
        // be there twice on the page.
        ++at;
    }
}

}  // namespace
