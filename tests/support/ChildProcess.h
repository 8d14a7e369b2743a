// Runs a program as a child process, its standard output and error caught in
// files of a directory of the caller's and, if wanted, its standard input fed
// from a pipe.
#ifndef TALUVO_TEST_CHILD_PROCESS_H
#define TALUVO_TEST_CHILD_PROCESS_H

#include <optional>
#include <string>
#include <vector>

#include "FileBytes.h"

namespace TaluvoTest {

struct ProgramRun {
    int exitStatus = -1;  // -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Where a program's standard input comes from and its output goes.
struct ProgramStreams {
    // Without input, standard input is the caller's; with input, a pipe that
    // carries those bytes and then ends.
    std::optional<std::string> input;
    // Standard output goes here instead of a file of the output directory
    // (ProgramRun::out stays empty then).
    std::string outputPath;
};

// words[0] is looked up on PATH.
ProgramRun RunProgram(std::vector<std::string> words, const std::string &outputDirectory,
                      const ProgramStreams &streams = {});

}  // namespace TaluvoTest

#endif
