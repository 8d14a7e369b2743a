// The IVF reader walked as a codec module walks it: one frame header per call,
// the payload read by the caller. Walks FILE, or a small file it writes itself.
//
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "StreamFileHeaderParser.h"

namespace {

using Vendor::Taluvo::StreamFileHeaderParser;

// Frames read to the end of the file; -1 when it is shorter than its header.
int WalkFrames(const std::string &path) {
    int frames = 0;
    std::vector<char> payload;
    std::ifstream file(path, std::ios::binary);
    bool headerParsed = false;
    for (;;) {
        uint8_t endOfStream = 0;  // the reader only ever sets these to 1
        int32_t frameReady = 0;
        int32_t frameLength = 0;
        if (StreamFileHeaderParser::GetFrameInfo(file, endOfStream, frameReady, frameLength, headerParsed)) {
            return -1;  // shorter than the 32-byte file header
        }
        headerParsed = true;
        if (endOfStream || !frameReady) {
            break;
        }
        payload.resize(static_cast<size_t>(frameLength));
        file.read(payload.data(), frameLength);
        ++frames;
    }
    return frames;
}

// A file header (the reader reads its signature and version only) and two
// frames of 3 and 5 bytes.
std::string WriteSample() {
    const std::string path = "ivf-reader-example.ivf";
    std::string bytes("DKIF\0\0\x20\0VP80", 12);
    bytes.resize(32, '\0');
    bytes += std::string("\x03\0\0\0\0\0\0\0\0\0\0\0abc", 15);
    bytes += std::string("\x05\0\0\0\x01\0\0\0\0\0\0\0defgh", 17);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

}  // namespace

int main(int argc, char **argv) {
    const std::string path = argc > 1 ? argv[1] : WriteSample();
    const int frames = WalkFrames(path);
    std::printf("%s: %d frames\n", path.c_str(), frames);
    return argc > 1 ? (frames < 0 ? 1 : 0) : (frames == 2 ? 0 : 1);
}
