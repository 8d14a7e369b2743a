// Runs a program as a child process, its standard output and error caught in
// files of a directory of the caller's and, if wanted, its standard input fed
// from a pipe.
#ifndef TALUVO_TEST_CHILD_PROCESS_H
#define TALUVO_TEST_CHILD_PROCESS_H

#include <optional>
#include <string>
#include <vector>

namespace TaluvoTest {

struct ProgramRun {
    int exitStatus = -1;  // -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// words[0] is looked up on PATH. Without input, standard input is the
// caller's; with input, a pipe that carries those bytes and then ends.
ProgramRun RunProgram(std::vector<std::string> words, const std::string &outputDirectory,
                      const std::optional<std::string> &input = std::nullopt);

// The whole content of a file; empty when it cannot be read.
std::string ReadWholeFile(const std::string &path);

}  // namespace TaluvoTest

#endif
