// Logs under the default tag "TALUVO".
#include "StreamFileHeaderParser.h"

#include <cstring>

#include "VideoLog.h"

namespace Vendor {
namespace Taluvo {

namespace {

constexpr std::streamsize IVF_FILE_HEADER_SIZE = 32;
constexpr std::streamsize IVF_FRAME_HEADER_SIZE = 12;
constexpr char IVF_SIGNATURE[] = {'D', 'K', 'I', 'F'};
constexpr size_t IVF_VERSION_OFFSET = 4;

uint32_t LoadLittleEndian32(const unsigned char *bytes) {
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

uint16_t LoadLittleEndian16(const unsigned char *bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

// Bytes actually read; a short read leaves the stream failed.
std::streamsize ReadBytes(std::ifstream &file, unsigned char *bytes, std::streamsize count) {
    file.read(reinterpret_cast<char *>(bytes), count);
    return file.gcount();
}

}  // namespace

int32_t StreamFileHeaderParser::DecodeIvfFileHeader(std::ifstream &file) {
    // A stream that ended earlier is failed, and a failed stream does not seek:
    // clear it so that asking for the header again always rewinds.
    file.clear();
    file.seekg(0, std::ios::beg);
    unsigned char header[IVF_FILE_HEADER_SIZE] = {};
    if (ReadBytes(file, header, IVF_FILE_HEADER_SIZE) < IVF_FILE_HEADER_SIZE) {
        file.clear();
        file.seekg(0, std::ios::beg);
        return -1;
    }
    const bool hasSignature = std::memcmp(header, IVF_SIGNATURE, sizeof(IVF_SIGNATURE)) == 0;
    if (hasSignature && LoadLittleEndian16(header + IVF_VERSION_OFFSET) != 0) {
        VIDEO_LOGE("Error: Unrecognized IVF version, this file may not decode properly");
    }
    return 0;
}

int32_t StreamFileHeaderParser::GetFrameInfo(std::ifstream &file, uint8_t &endOfStream, int32_t &frameReady,
                                             int32_t &frameLength, bool headerParsed) {
    if (!headerParsed && DecodeIvfFileHeader(file) != 0) {
        VIDEO_LOGE("input bs file error");
        return -1;
    }
    unsigned char header[IVF_FRAME_HEADER_SIZE] = {};
    const std::streamsize got = ReadBytes(file, header, IVF_FRAME_HEADER_SIZE);
    if (got < IVF_FRAME_HEADER_SIZE) {
        VIDEO_LOGE("less than 12 byte(%{public}d), stream send over", static_cast<int>(got));
        endOfStream = 1;
        return 0;
    }
    // The size field is signed: a stored size of 2^31 or more reads negative.
    const uint32_t storedSize = LoadLittleEndian32(header);
    std::memcpy(&frameLength, &storedSize, sizeof(frameLength));
    if (frameLength < 1) {
        VIDEO_LOGI("frame len(%{public}d) invalid, stream send over", frameLength);
        endOfStream = 1;
        return 0;
    }
    frameReady = 1;
    return 0;
}

}  // namespace Taluvo
}  // namespace Vendor
