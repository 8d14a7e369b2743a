// A file an encoder writes at test time from FFmpeg's moving mandelbrot
// source, for the tests that compare the IVF tool with independent readers.
#ifndef TALUVO_TEST_ENCODED_FILE_H
#define TALUVO_TEST_ENCODED_FILE_H

#include <string>
#include <vector>

#include "ChildProcess.h"

namespace TaluvoTest {

// Writes frames frames of the source (size "WxH", pixelFormat) as a Y4M file
// into directory, then runs encoder with args, in which IN stands for that
// file and OUT for output. Empty when both ran; else what the failing run
// said.
inline std::string EncodeTestFile(const std::string &ffmpeg, const std::string &directory,
                                  const std::string &size, const std::string &pixelFormat, int frames,
                                  const std::string &encoder, const std::vector<std::string> &args,
                                  const std::string &output) {
    const std::string input = directory + "/input.y4m";
    const ProgramRun source =
        RunProgram({ffmpeg, "-v", "error", "-f", "lavfi", "-i", "mandelbrot=size=" + size + ":rate=30",
                    "-frames:v", std::to_string(frames), "-pix_fmt", pixelFormat, input},
                   directory);
    if (source.exitStatus != 0) {
        return "the source: " + source.err;
    }
    std::vector<std::string> words = {encoder};
    for (const std::string &arg : args) {
        words.push_back(arg == "IN" ? input : arg == "OUT" ? output : arg);
    }
    const ProgramRun encode = RunProgram(words, directory);
    return encode.exitStatus == 0 ? "" : "the encoder: " + encode.err;
}

}  // namespace TaluvoTest

#endif
