// Reads arbitrary file contents through the IVF reader as a caller does: the
// file header first, then frame header and payload in turn until the stream is
// over; then again on the same stream, rewinding half way. Every call must agree
// with a plain model of the file: where the stream stands, which outputs are
// set, the payload size from the header bytes, and no payload byte beyond the
// end of the file.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>

#include "StreamFileHeaderParser.h"

using Vendor::Taluvo::StreamFileHeaderParser;

namespace {

constexpr size_t FILE_HEADER_SIZE = 32;
constexpr size_t FRAME_HEADER_SIZE = 12;
// A caller resets the outputs before each call; these values tell an output
// left alone from one cleared.
constexpr uint8_t END_UNSET = 0xA5;
constexpr int32_t READY_UNSET = -0x5A5A;
constexpr int32_t LENGTH_UNSET = std::numeric_limits<int32_t>::min() + 0x5A5A;
constexpr size_t NEVER = std::numeric_limits<size_t>::max();

// The input as a file: one memory file for the whole run, rewritten per input
// and opened by its /proc path.
class InputFile {
public:
    InputFile() : mFd(memfd_create("ivf-input", MFD_CLOEXEC)) {
        if (mFd < 0) {
            std::perror("memfd_create");
            std::abort();
        }
        mPath = "/proc/self/fd/" + std::to_string(mFd);
    }

    const std::string &Write(const uint8_t *data, size_t size) {
        if (ftruncate(mFd, 0) != 0) {
            std::abort();
        }
        for (size_t done = 0; done < size;) {
            const ssize_t written = pwrite(mFd, data + done, size - done, static_cast<off_t>(done));
            if (written <= 0) {
                std::abort();
            }
            done += static_cast<size_t>(written);
        }
        return mPath;
    }

private:
    int mFd;
    std::string mPath;
};

void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// The stream and where the model expects it to stand.
struct Walk {
    std::ifstream &file;
    const uint8_t *data;
    size_t size;
    size_t position;
};

// Reads exactly length payload bytes as a caller does, in pieces; only the
// bytes that the file holds may come, and they must be the file's.
void ReadPayload(Walk &walk, int32_t length) {
    char piece[4096];
    const auto wanted = static_cast<size_t>(length);
    const size_t available = std::min(wanted, walk.size - walk.position);
    size_t got = 0;
    while (got < wanted) {
        const size_t asked = std::min(sizeof piece, wanted - got);
        walk.file.read(piece, static_cast<std::streamsize>(asked));
        const auto count = static_cast<size_t>(walk.file.gcount());
        Check(got + count <= available);
        Check(count == 0 || std::memcmp(piece, walk.data + walk.position + got, count) == 0);
        got += count;
        if (count < asked) {
            break;
        }
    }
    Check(got == available);
    walk.position += got;
}

// One call as a caller makes it, checked against the model; true when a frame
// was read and the stream goes on.
bool NextFrame(Walk &walk, bool headerParsed) {
    uint8_t endOfStream = END_UNSET;
    int32_t frameReady = READY_UNSET;
    int32_t frameLength = LENGTH_UNSET;
    const int32_t result =
        StreamFileHeaderParser::GetFrameInfo(walk.file, endOfStream, frameReady, frameLength, headerParsed);
    if (!headerParsed) {
        if (walk.size < FILE_HEADER_SIZE) {
            // Outputs untouched, stream usable and back at the start.
            Check(result == -1 && endOfStream == END_UNSET && frameReady == READY_UNSET &&
                  frameLength == LENGTH_UNSET);
            Check(walk.file.good() && walk.file.tellg() == 0);
            walk.position = 0;
            return false;
        }
        walk.position = FILE_HEADER_SIZE;
    }
    Check(result == 0);
    // Outputs are only ever set to 1.
    Check((endOfStream == END_UNSET || endOfStream == 1) && (frameReady == READY_UNSET || frameReady == 1));
    if (walk.size - walk.position < FRAME_HEADER_SIZE) {
        Check(endOfStream == 1 && frameReady == READY_UNSET && frameLength == LENGTH_UNSET);
        walk.position = walk.size;
        return false;
    }
    const uint8_t *header = walk.data + walk.position;
    const uint32_t stored = static_cast<uint32_t>(header[0]) | (static_cast<uint32_t>(header[1]) << 8) |
                            (static_cast<uint32_t>(header[2]) << 16) |
                            (static_cast<uint32_t>(header[3]) << 24);
    int32_t expectedLength = 0;
    std::memcpy(&expectedLength, &stored, sizeof expectedLength);
    Check(frameLength == expectedLength);
    walk.position += FRAME_HEADER_SIZE;
    Check(walk.file.tellg() == static_cast<std::streamoff>(walk.position));
    if (expectedLength < 1) {
        Check(endOfStream == 1 && frameReady == READY_UNSET);
        return false;
    }
    Check(endOfStream == END_UNSET && frameReady == 1);
    ReadPayload(walk, frameLength);
    return true;
}

// Reads from the start to the end of the stream, asking for the file header
// again once rewindAfter frames were read; the number of frames read after the
// last rewind.
size_t WalkToEnd(Walk &walk, size_t rewindAfter) {
    // Each frame takes at least 13 bytes, so the walk has a bound.
    const size_t callLimit = 2 * (walk.size / (FRAME_HEADER_SIZE + 1) + 2);
    size_t frames = 0;
    bool headerParsed = false;
    for (size_t calls = 0; NextFrame(walk, headerParsed); ++calls) {
        Check(calls < callLimit);
        headerParsed = true;
        if (++frames == rewindAfter) {
            headerParsed = false;
            frames = 0;
            rewindAfter = NEVER;
        }
    }
    return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static InputFile input;
    std::ifstream file(input.Write(data, size), std::ios::binary);
    Check(file.is_open());
    Walk walk{file, data, size, 0};
    const size_t frames = WalkToEnd(walk, NEVER);
    // The same stream, now at its end: asking for the header rewinds it.
    WalkToEnd(walk, frames / 2 + 1);
    return 0;
}
