// taluvo-ivf-info FILE: walks an IVF file with the library's reader the way a
// codec module does and prints one line per frame and a summary. A file that
// cannot be opened, is shorter than its header, or ends inside a frame is
// reported in one line on standard error, with exit status 1.
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "StreamFileHeaderParser.h"

namespace {

using Vendor::Taluvo::StreamFileHeaderParser;

constexpr const char *TOOL_NAME = "taluvo-ivf-info";
constexpr uint64_t IVF_FILE_HEADER_SIZE = 32;
constexpr uint64_t IVF_FRAME_HEADER_SIZE = 12;
// Payloads are read through a buffer of this size: a frame header may claim up
// to 2 GiB, which is no reason to allocate that much.
constexpr size_t PAYLOAD_CHUNK_SIZE = size_t{1} << 20;
constexpr size_t STREAM_BUFFER_SIZE = size_t{1} << 20;

struct FrameStats {
    uint64_t frames = 0;
    uint64_t payloadBytes = 0;
    int32_t smallest = 0;
    int32_t largest = 0;

    void Add(int32_t size) {
        smallest = frames == 0 || size < smallest ? size : smallest;
        largest = frames == 0 || size > largest ? size : largest;
        ++frames;
        payloadBytes += static_cast<uint64_t>(size);
    }

    void Print() const {
        std::printf("frames: %" PRIu64 ", payload bytes: %" PRIu64, frames, payloadBytes);
        if (frames > 0) {
            std::printf(", smallest: %d, largest: %d, mean: %.1f", smallest, largest,
                        static_cast<double>(payloadBytes) / static_cast<double>(frames));
        }
        std::printf("\n");
    }
};

// Reads and drops size payload bytes; the number actually read.
uint64_t SkipPayload(std::ifstream &file, int32_t size, std::vector<char> &chunk) {
    uint64_t done = 0;
    const auto wanted = static_cast<uint64_t>(size);
    while (done < wanted) {
        const auto step = static_cast<std::streamsize>(std::min<uint64_t>(wanted - done, chunk.size()));
        file.read(chunk.data(), step);
        done += static_cast<uint64_t>(file.gcount());
        if (file.gcount() < step) {
            break;
        }
    }
    return done;
}

int Fail(const std::string &path, const std::string &what) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s: %s\n", TOOL_NAME, path.c_str(), what.c_str());
    return 1;
}

std::string FrameAt(uint64_t index, uint64_t offset) {
    return "frame " + std::to_string(index) + " at offset " + std::to_string(offset);
}

std::string CutShort(const std::string &what, uint64_t got, uint64_t wanted) {
    return what + " cut short by the end of the file (" + std::to_string(got) + " of " +
           std::to_string(wanted) + " bytes)";
}

// Why the walk ended at offset (a frame header's position) before fileSize.
std::string EarlyEnd(uint64_t index, uint64_t offset, uint64_t fileSize, int32_t frameLength) {
    if (fileSize - offset < IVF_FRAME_HEADER_SIZE) {
        return FrameAt(index, offset) + ": " + CutShort("header", fileSize - offset, IVF_FRAME_HEADER_SIZE);
    }
    return FrameAt(index, offset) + ": invalid payload size " + std::to_string(frameLength);
}

int Inspect(const std::string &path) {
    std::error_code error;
    const uint64_t fileSize = std::filesystem::file_size(path, error);
    if (error) {
        return Fail(path, "cannot open the file: " + error.message());
    }
    // A large stream buffer: two system calls per frame would cost far more
    // than the copies out of the buffer.
    std::vector<char> streamBuffer(STREAM_BUFFER_SIZE);
    std::ifstream file;
    file.rdbuf()->pubsetbuf(streamBuffer.data(), static_cast<std::streamsize>(streamBuffer.size()));
    file.open(path, std::ios::binary);
    if (!file.is_open()) {
        return Fail(path, "cannot open the file: " + std::string(std::strerror(errno)));
    }
    std::vector<char> chunk(PAYLOAD_CHUNK_SIZE);
    FrameStats stats;
    uint64_t offset = IVF_FILE_HEADER_SIZE;
    for (bool headerParsed = false;; headerParsed = true) {
        uint8_t endOfStream = 0;
        int32_t frameReady = 0;
        int32_t frameLength = 0;
        if (StreamFileHeaderParser::GetFrameInfo(file, endOfStream, frameReady, frameLength, headerParsed) !=
            0) {
            return Fail(path,
                        "shorter than the " + std::to_string(IVF_FILE_HEADER_SIZE) + "-byte IVF file header");
        }
        if (frameReady == 0) {
            if (offset == fileSize) {
                break;
            }
            stats.Print();
            return Fail(path, EarlyEnd(stats.frames, offset, fileSize, frameLength));
        }
        const uint64_t got = SkipPayload(file, frameLength, chunk);
        if (got < static_cast<uint64_t>(frameLength)) {
            stats.Print();
            return Fail(path, FrameAt(stats.frames, offset) + ": " +
                                  CutShort("payload", got, static_cast<uint64_t>(frameLength)));
        }
        std::printf("frame %" PRIu64 ": offset %" PRIu64 ", size %d\n", stats.frames, offset, frameLength);
        stats.Add(frameLength);
        offset += IVF_FRAME_HEADER_SIZE + got;
    }
    stats.Print();
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", TOOL_NAME);
        return 2;
    }
    return Inspect(argv[1]);
}
