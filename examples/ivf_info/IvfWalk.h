// One walk over an IVF file with the library's reader, the way a codec module
// reads it, reported piece by piece to a listener: the file header, each frame,
// warnings, and at the end the outcome. The header fields and each frame's
// timestamp, which the reader skips, are read by the tool itself.
#ifndef TALUVO_IVF_INFO_IVF_WALK_H
#define TALUVO_IVF_INFO_IVF_WALK_H

#include <cstdint>
#include <string>

namespace IvfInfo {

constexpr uint64_t IVF_FILE_HEADER_SIZE = 32;
constexpr uint64_t IVF_FRAME_HEADER_SIZE = 12;

// The 32-byte file header as stored (little-endian fields).
struct IvfHeader {
    std::string signature;  // the first four bytes, as they are
    uint16_t version = 0;
    uint16_t headerLength = 0;
    std::string fourcc;  // the four codec bytes, as they are
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t timeBaseRate = 0;
    uint32_t timeBaseScale = 0;
    uint32_t claimedFrameCount = 0;
};

struct IvfFrame {
    uint64_t index = 0;
    uint64_t offset = 0;  // of the frame header
    uint64_t timestamp = 0;
    uint32_t size = 0;  // of the payload
};

struct IvfSummary {
    bool headerRead = false;
    uint64_t frames = 0;
    uint64_t payloadBytes = 0;
    uint32_t smallest = 0;
    uint32_t largest = 0;
    uint32_t claimedFrameCount = 0;
};

class IvfWalkListener {
public:
    virtual ~IvfWalkListener() = default;
    virtual void OnHeader(const IvfHeader &header) = 0;
    virtual void OnFrame(const IvfFrame &frame) = 0;
    virtual void OnWarning(const std::string &text) = 0;
    // Called once, last; error is empty for a file read to its end.
    virtual void OnEnd(const IvfSummary &summary, const std::string &error) = 0;
};

// Walks the file at path; true when it was read to its end without a fault.
bool WalkIvfFile(const std::string &path, IvfWalkListener &listener);

}  // namespace IvfInfo

#endif
