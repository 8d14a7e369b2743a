// Logs under the default tag "TALUVO".
#include "StreamFileHeaderParser.h"

#include <cstring>

#include "IvfLayout.h"
#include "LittleEndian.h"
#include "VideoLog.h"

namespace Vendor {
namespace Taluvo {

namespace {

// Bytes actually read; a short read leaves the stream failed.
size_t ReadBytes(std::ifstream &file, unsigned char *bytes, size_t count) {
    file.read(reinterpret_cast<char *>(bytes), static_cast<std::streamsize>(count));
    return static_cast<size_t>(file.gcount());
}

}  // namespace

int32_t StreamFileHeaderParser::DecodeIvfFileHeader(std::ifstream &file) {
    // A stream that ended earlier is failed, and a failed stream does not seek:
    // clear it so that asking for the header again always rewinds.
    file.clear();
    file.seekg(0, std::ios::beg);
    unsigned char header[IVF_FILE_HEADER_SIZE] = {};
    if (ReadBytes(file, header, sizeof(header)) < sizeof(header)) {
        file.clear();
        file.seekg(0, std::ios::beg);
        return -1;
    }
    const bool hasSignature =
        std::memcmp(header + IVF_SIGNATURE_OFFSET, IVF_SIGNATURE, sizeof(IVF_SIGNATURE)) == 0;
    if (hasSignature && LoadLittleEndian<uint16_t>(header + IVF_VERSION_OFFSET) != IVF_VERSION) {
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
    const size_t got = ReadBytes(file, header, sizeof(header));
    if (got < sizeof(header)) {
        VIDEO_LOGE("less than 12 byte(%{public}d), stream send over", static_cast<int>(got));
        endOfStream = 1;
        return 0;
    }
    // The size field is signed: a stored size of 2^31 or more reads negative.
    const auto storedSize = LoadLittleEndian<uint32_t>(header + IVF_FRAME_SIZE_OFFSET);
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
