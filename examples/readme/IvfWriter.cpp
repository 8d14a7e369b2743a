// An encoder's output dumped to an IVF file with the writer, then walked back
// with the reader.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

#include "StreamFileHeaderParser.h"
#include "StreamFileWriter.h"

namespace {

using Vendor::Taluvo::StreamFileHeaderParser;
using Vendor::Taluvo::StreamFileWriter;

struct EncodedFrame {
    std::vector<uint8_t> data;
    uint64_t pts;
};

// 0 when every frame reached the file.
int Dump(const char *path, const std::vector<EncodedFrame> &frames) {
    StreamFileWriter writer;
    if (writer.Open(path, "VP90", 1280, 720, 30, 1) != 0) {  // time base 1/30 s
        return -1;  // cannot create the file or write its header (logged)
    }
    for (const EncodedFrame &frame : frames) {
        if (writer.WriteFrame(frame.data.data(), static_cast<uint32_t>(frame.data.size()), frame.pts) != 0) {
            break;  // the file keeps the frames before; Close reports the loss
        }
    }
    return writer.Close();  // writes the frame count into the header
}

int CountFrames(const char *path) {
    std::ifstream file(path, std::ios::binary);
    int frames = 0;
    for (bool headerParsed = false;; headerParsed = true) {
        uint8_t endOfStream = 0;
        int32_t frameReady = 0;
        int32_t frameLength = 0;
        if (StreamFileHeaderParser::GetFrameInfo(file, endOfStream, frameReady, frameLength, headerParsed) !=
                0 ||
            endOfStream != 0 || frameReady == 0) {
            return frames;
        }
        file.ignore(frameLength);
        ++frames;
    }
}

}  // namespace

int main() {
    const char *path = "ivf-writer-example.ivf";
    const std::vector<EncodedFrame> frames = {{std::vector<uint8_t>(4210, 1), 0},
                                              {std::vector<uint8_t>(1873, 2), 1},
                                              {std::vector<uint8_t>(1922, 3), 2}};
    const int result = Dump(path, frames);
    const int read = CountFrames(path);
    std::printf("%s: written %s, %d frames read back\n", path, result == 0 ? "whole" : "in part", read);
    return result == 0 && read == 3 ? 0 : 1;
}
