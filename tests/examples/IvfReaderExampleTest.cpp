// The README's reader example on files a user might hand it: it walks an IVF
// stream and refuses, with one message and exit status 1, a file that is not
// one or whose stored sizes claim more than the file holds.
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

TEST(IvfReaderExampleTest, WalksAnIvfStreamAndRefusesWhatIsNone) {
    const IvfBytes twoFrames = IvfBytes().FileHeader().Frame(100, 'a').Frame(200, 'b');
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
