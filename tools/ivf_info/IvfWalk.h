// One walk over an IVF file with the library's reader, the way a codec module
// reads it, reported piece by piece to a listener: the file header, each frame,
// warnings, and at the end the outcome. The header fields and each frame's
// timestamp, which the reader skips, are read by the tool itself.
//
// The walk covers the file as large as it was when the walk began: bytes
// appended meanwhile are not reported, and a file cut shorter meanwhile ends
// the walk with a fault where the bytes it has not read yet are missing.
#ifndef TALUVO_IVF_INFO_IVF_WALK_H
#define TALUVO_IVF_INFO_IVF_WALK_H

#include <cstdint>
#include <string>
#include <vector>

#include "KeyFrame.h"
#include "Pictures.h"

namespace IvfInfo {

// The 32-byte file header as stored (little-endian fields).
struct IvfHeader {
    std::string signature;  // the first four bytes, as they are
    uint16_t version = 0;
    uint16_t headerLength = 0;
    std::string fourcc;  // the four codec bytes, as they are
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t timeBaseRate = 0;   // the time base denominator
    uint32_t timeBaseScale = 0;  // the time base numerator
    uint32_t claimedFrameCount = 0;
};

struct IvfFrame {
    uint64_t index = 0;
    uint64_t offset = 0;  // of the frame header
    uint64_t timestamp = 0;
    uint32_t size = 0;   // of the payload
    uint32_t crc32 = 0;  // of the payload, when the walk computes checksums
    // From the payload's header, for the streams whose FourCC says how to
    // read it.
    KeyFrame key = KeyFrame::UNKNOWN;
    // The pictures the payload holds, when the walk reads them and the FourCC
    // says how (VP80, VP90, AV01); else null.
    const Pictures *pictures = nullptr;
    // The payload, for the frames whose payload the listener wants.
    const std::vector<unsigned char> *payload = nullptr;
};

struct IvfSummary {
    bool headerRead = false;
    uint64_t fileSize = 0;  // as walked: the size at the start
    uint32_t timeBaseRate = 0;
    uint32_t timeBaseScale = 0;
    uint64_t firstTimestamp = 0;  // the smallest and largest, once a frame was read
    uint64_t lastTimestamp = 0;
    uint64_t frames = 0;
    uint64_t payloadBytes = 0;
    uint32_t smallest = 0;
    uint32_t largest = 0;
    uint32_t claimedFrameCount = 0;
};

// Why a walk ended before the end of the file.
struct IvfError {
    enum class Kind {
        NONE,
        UNREADABLE,     // cannot be opened or read, or not a regular file
        NOT_IVF,        // no DKIF signature, or shorter than the file header
        TRUNCATED,      // a frame header or payload cut short by the end
        INVALID_FRAME,  // a frame header whose payload size the reader refuses
        OUT_OF_MEMORY,  // no memory for a payload the listener wanted
    };
    Kind kind = Kind::NONE;
    bool atFrame = false;  // frame and offset say where
    uint64_t frame = 0;
    uint64_t offset = 0;  // of the frame header
    std::string message;  // the whole sentence, with the frame and offset

    bool Empty() const { return kind == Kind::NONE; }
};

// The name of a kind as the JSON report gives it.
const char *KindName(IvfError::Kind kind);

// Seconds from the first timestamp to the last plus one mean frame interval
// (ffprobe's duration of an evenly timed stream); negative when the stream
// has fewer than two frames or no time base.
double DurationSeconds(const IvfSummary &summary);
// The file's size in bits over that duration, rounded down (ffprobe's bit
// rate); negative where there is no duration.
int64_t BitRate(const IvfSummary &summary);

class IvfWalkListener {
public:
    virtual ~IvfWalkListener() = default;
    virtual void OnHeader(const IvfHeader &header) = 0;
    virtual void OnFrame(const IvfFrame &frame) = 0;
    virtual void OnWarning(const std::string &text) = 0;
    // Called once, last; error is Empty() for a file read to its end.
    virtual void OnEnd(const IvfSummary &summary, const IvfError &error) = 0;
    // Whether the frame with this index comes with its payload.
    virtual bool WantsPayload(uint64_t index) const {
        (void)index;
        return false;
    }
    // True once no further frame is wanted: the walk ends as at the end of the
    // file.
    virtual bool Done() const { return false; }
};

struct IvfWalkOptions {
    bool checksums = false;  // compute each payload's CRC-32
    bool pictures = false;   // read each frame's pictures
};

// Walks the file at path; true when it was read to its end (or to where the
// listener was done) without a fault.
bool WalkIvfFile(const std::string &path, IvfWalkListener &listener, const IvfWalkOptions &options);

}  // namespace IvfInfo

#endif
