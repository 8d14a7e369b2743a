// The README's reader example on files a user might hand it: it walks an IVF
// stream and refuses, with one message and exit status 1, a file that is not
// one, whose stored sizes claim more than the file holds or no frame can have,
// or that ends inside a frame header.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "IvfTestFile.h"

using TaluvoTest::IvfBytes;
using TaluvoTest::TempFile;

namespace {

// The emulator's words (space-separated, possibly none), the example, its file.
TaluvoTest::ProgramRun RunExample(const TempFile &file) {
    std::vector<std::string> words;
    std::istringstream emulator(TALUVO_EXAMPLE_EMULATOR);
    for (std::string word; emulator >> word;) {
        words.push_back(word);
    }
    words.push_back(TALUVO_IVF_READER_EXAMPLE);
    words.push_back(file.Path());
    return TaluvoTest::RunProgram(words, file.Directory());
}

// The lines of text that start with prefix: the example's own, not the lines
// the library logs through the log service (on standard error here).
std::string LinesStartingWith(const std::string &text, const std::string &prefix) {
    std::istringstream lines(text);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            kept += line + "\n";
        }
    }
    return kept;
}

struct ExampleCase {
    const char *name;
    std::string bytes;
    std::string outAfterPath;  // standard output after "PATH: "; empty for none
    std::string errAfterPath;  // standard error after "PATH: "; empty for none
};

// A stream of count frames of 10 bytes each.
IvfBytes Frames(int count) {
    IvfBytes bytes;
    bytes.FileHeader();
    for (int i = 0; i < count; ++i) {
        bytes.Frame(10, 'f', static_cast<uint64_t>(i));
    }
    return bytes;
}

TEST(IvfReaderExampleTest, WalksAnIvfStreamAndRefusesWhatIsNone) {
    const IvfBytes twoFrames = IvfBytes().FileHeader().Frame(100, 'a').Frame(200, 'b');
    const IvfBytes fiftyFrames = Frames(50);
    const ExampleCase cases[] = {
        {"two frames", twoFrames.Bytes(), "2 frames", ""},
        {"header only", IvfBytes().FileHeader().Bytes(), "0 frames", ""},
        {"a text file", "root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n",
         "", "not a readable IVF file"},
        {"another signature", IvfBytes().FileHeader("RIFF").Frame(100, 'a').Bytes(), "",
         "not a readable IVF file"},
        {"empty", "", "", "not a readable IVF file"},
        {"signature only", "DKIF", "", "shorter than the 32-byte file header"},
        {"a size far beyond the file", IvfBytes().FileHeader().FrameHeader(0x70000000u).Append("abc").Bytes(),
         "", "frame 0 claims 1879048192 bytes, 3 left"},
        {"the second payload cut short", IvfBytes(twoFrames).CutTo(32 + 112 + 12 + 50).Bytes(), "",
         "frame 1 claims 200 bytes, 50 left"},
        {"fifty frames", fiftyFrames.Bytes(), "50 frames", ""},
        {"cut 5 bytes into frame 50's header",
         IvfBytes(fiftyFrames).FrameHeader(10).CutTo(fiftyFrames.Size() + 5).Bytes(), "",
         "frame 50 header cut short (5 of 12 bytes)"},
        {"a stored size of 0xFFFFFFFF", IvfBytes(twoFrames).FrameHeader(0xFFFFFFFFu).Append("abc").Bytes(),
         "", "frame 2 stores an invalid size, 4294967295"},
        {"a stored size of 0 before more frames",
         IvfBytes().FileHeader().FrameHeader(0).Frame(100, 'a').Bytes(), "",
         "frame 0 stores an invalid size, 0"},
    };
    for (const ExampleCase &c : cases) {
        SCOPED_TRACE(c.name);
        const TempFile file(c.bytes);
        const TaluvoTest::ProgramRun run = RunExample(file);
        EXPECT_EQ(run.exitStatus, c.errAfterPath.empty() ? 0 : 1);
        EXPECT_EQ(run.out, c.outAfterPath.empty() ? "" : file.Path() + ": " + c.outAfterPath + "\n");
        EXPECT_EQ(LinesStartingWith(run.err, file.Path()),
                  c.errAfterPath.empty() ? "" : file.Path() + ": " + c.errAfterPath + "\n");
    }
}

}  // namespace
