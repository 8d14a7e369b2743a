// The IVF reader walked as a codec module walks it: one frame header per call,
// the payload read by the caller, and nothing taken on trust: the signature,
// each stored size against the bytes the file still holds, and the bytes
// actually read. Walks FILE, or a small file it writes itself; a file that is
// not such a stream is refused with a message and exit status 1.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "IvfLayout.h"
#include "StreamFileHeaderParser.h"

namespace {

using Vendor::Taluvo::IVF_FILE_HEADER_SIZE;
using Vendor::Taluvo::IVF_FRAME_HEADER_SIZE;
using Vendor::Taluvo::IVF_SIGNATURE;
using Vendor::Taluvo::StreamFileHeaderParser;

// Frames read to the end of the stream; -1, after a message on standard error,
// for a file that is not an IVF stream, is cut short or stores a size no frame
// can have.
int WalkFrames(const std::string &path) {
    int frames = 0;
    std::vector<char> payload;
    std::ifstream file(path, std::ios::binary | std::ios::ate);  // opened at its end, to learn its size
    const std::streamoff fileSize = file.tellg();
    char signature[sizeof(IVF_SIGNATURE)] = {};
    if (!file.seekg(0).read(signature, sizeof(signature)) ||
        std::memcmp(signature, IVF_SIGNATURE, sizeof(signature)) != 0) {
        std::fprintf(stderr, "%s: not a readable IVF file\n", path.c_str());
        return -1;  // the reader itself does not check the signature
    }
    bool headerParsed = false;
    for (;;) {
        uint8_t endOfStream = 0;  // the reader only ever sets these to 1
        int32_t frameReady = 0;
        int32_t frameLength = 0;
        // Where this call's frame header starts (the first call reads the file header too).
        const std::streamoff at = headerParsed ? static_cast<std::streamoff>(file.tellg())
                                               : static_cast<std::streamoff>(IVF_FILE_HEADER_SIZE);
        if (StreamFileHeaderParser::GetFrameInfo(file, endOfStream, frameReady, frameLength, headerParsed)) {
            std::fprintf(stderr, "%s: shorter than the 32-byte file header\n", path.c_str());
            return -1;
        }
        headerParsed = true;
        // The reader ends the stream at the file's end, at a frame header cut
        // short and at a stored size of 0 or of 2^31 and more: only the first
        // is a whole stream.
        if (endOfStream || !frameReady) {
            const std::streamoff headerLeft = fileSize - at;
            if (headerLeft == 0) {
                break;
            }
            if (headerLeft < static_cast<std::streamoff>(IVF_FRAME_HEADER_SIZE)) {
                std::fprintf(stderr, "%s: frame %d header cut short (%lld of %zu bytes)\n", path.c_str(),
                             frames, static_cast<long long>(headerLeft), IVF_FRAME_HEADER_SIZE);
            } else {
                std::fprintf(stderr, "%s: frame %d stores an invalid size, %u\n", path.c_str(), frames,
                             static_cast<unsigned>(static_cast<uint32_t>(frameLength)));
            }
            return -1;
        }
        // A stored size is only a claim: allocate no more than the file holds.
        const std::streamoff left = fileSize - file.tellg();
        if (frameLength > left) {
            std::fprintf(stderr, "%s: frame %d claims %d bytes, %lld left\n", path.c_str(), frames,
                         frameLength, static_cast<long long>(left));
            return -1;
        }
        payload.resize(static_cast<size_t>(frameLength));
        if (file.read(payload.data(), frameLength).gcount() != frameLength) {
            std::fprintf(stderr, "%s: frame %d cannot be read\n", path.c_str(), frames);
            return -1;
        }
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
    if (frames < 0) {
        return 1;
    }
    std::printf("%s: %d frames\n", path.c_str(), frames);
    return argc > 1 || frames == 2 ? 0 : 1;
}
