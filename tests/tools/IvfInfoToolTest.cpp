// End-to-end runs of taluvo-ivf-info on files the tests write. The tool runs
// as a child process (through the cross build's emulator where there is one),
// its standard output and error caught in files.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "IvfTestFile.h"

extern char **environ;

using TaluvoTest::IvfBytes;
using TaluvoTest::TempFile;

namespace {

struct ToolRun {
    int exitStatus = -1;
    std::string out;
    std::string err;
};

std::string ReadAll(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The emulator's words (space-separated, possibly none), then the tool.
std::vector<std::string> ToolCommand() {
    std::vector<std::string> words;
    std::istringstream emulator(TALUVO_TOOL_EMULATOR);
    for (std::string word; emulator >> word;) {
        words.push_back(word);
    }
    words.push_back(TALUVO_IVF_INFO_TOOL);
    return words;
}

ToolRun RunTool(const std::vector<std::string> &args, const std::string &outputDirectory) {
    std::vector<std::string> words = ToolCommand();
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    const std::string outPath = outputDirectory + "/stdout.txt";
    const std::string errPath = outputDirectory + "/stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    ToolRun run;
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot run " << argv[0];
        return run;
    }
    int status = 0;
    if (waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        run.exitStatus = WEXITSTATUS(status);
    }
    run.out = ReadAll(outPath);
    run.err = ReadAll(errPath);
    return run;
}

// The tool's own lines on standard error; the library's log lines (which the
// log stand-in also writes there) are left out.
std::vector<std::string> ToolErrorLines(const std::string &err) {
    std::vector<std::string> lines;
    std::istringstream text(err);
    for (std::string line; std::getline(text, line);) {
        if (line.rfind("taluvo-ivf-info:", 0) == 0 || line.rfind("usage:", 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

struct ToolCase {
    const char *name;
    std::string bytes;
    int exitStatus;
    std::string out;
    std::string errorAfterPath;  // the error line after "taluvo-ivf-info: PATH: "; empty for none
};

TEST(IvfInfoToolTest, ReportsFramesAndStopsAtTheFirstFault) {
    const IvfBytes twoFrames = IvfBytes().FileHeader().Frame(100, 'a', 7).Frame(200, 'b', 9);
    const std::string firstFrameOnly =
        "frame 0: offset 32, size 100\n"
        "frames: 1, payload bytes: 100, smallest: 100, largest: 100, mean: 100.0\n";
    const ToolCase cases[] = {
        {"good file", IvfBytes(twoFrames).Frame(1, 'c').Bytes(), 0,
         "frame 0: offset 32, size 100\n"
         "frame 1: offset 144, size 200\n"
         "frame 2: offset 356, size 1\n"
         "frames: 3, payload bytes: 301, smallest: 1, largest: 200, mean: 100.3\n",
         ""},
        {"header only", IvfBytes().FileHeader().Bytes(), 0, "frames: 0, payload bytes: 0\n", ""},
        {"shorter than the header", IvfBytes().FileHeader().CutTo(20).Bytes(), 1, "",
         "shorter than the 32-byte IVF file header"},
        {"payload cut short", IvfBytes(twoFrames).CutTo(144 + 12 + 50).Bytes(), 1, firstFrameOnly,
         "frame 1 at offset 144: payload cut short by the end of the file (50 of 200 bytes)"},
        {"frame header cut short", IvfBytes(twoFrames).CutTo(144 + 5).Bytes(), 1, firstFrameOnly,
         "frame 1 at offset 144: header cut short by the end of the file (5 of 12 bytes)"},
        {"invalid payload size",
         IvfBytes().FileHeader().Frame(100, 'a').FrameHeader(0).Frame(10, 'b').Bytes(), 1, firstFrameOnly,
         "frame 1 at offset 144: invalid payload size 0"},
    };
    for (const ToolCase &c : cases) {
        SCOPED_TRACE(c.name);
        TempFile file(c.bytes);
        const ToolRun run = RunTool({file.Path()}, file.Directory());
        EXPECT_EQ(run.exitStatus, c.exitStatus);
        EXPECT_EQ(run.out, c.out);
        const std::vector<std::string> errors = ToolErrorLines(run.err);
        if (c.errorAfterPath.empty()) {
            EXPECT_TRUE(errors.empty()) << run.err;
        } else {
            ASSERT_EQ(errors.size(), 1u) << run.err;
            EXPECT_EQ(errors[0], "taluvo-ivf-info: " + file.Path() + ": " + c.errorAfterPath);
        }
    }
}

TEST(IvfInfoToolTest, ReportsMissingFileAndMissingArgument) {
    TempFile directory("");
    const std::string missing = directory.Directory() + "/missing.ivf";
    const ToolRun run = RunTool({missing}, directory.Directory());
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ToolErrorLines(run.err),
              std::vector<std::string>{"taluvo-ivf-info: " + missing +
                                       ": cannot open the file: No such file or directory"});

    const ToolRun usage = RunTool({}, directory.Directory());
    EXPECT_EQ(usage.exitStatus, 2);
    EXPECT_EQ(ToolErrorLines(usage.err), std::vector<std::string>{"usage: taluvo-ivf-info FILE"});
}

}  // namespace
