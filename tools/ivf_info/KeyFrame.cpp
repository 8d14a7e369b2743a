#include "KeyFrame.h"

#include <cstdint>

namespace IvfInfo {

namespace {

// Bits of a byte range, most significant first; reads past the end give 0
// and mark the reader as overrun.
class BitReader {
public:
    BitReader(const unsigned char *bytes, size_t size) : mBytes(bytes), mSize(size) {}
    unsigned Bit() {
        if (mAt >= mSize * 8) {
            mOverrun = true;
            return 0;
        }
        const unsigned bit = (static_cast<unsigned>(mBytes[mAt / 8]) >> (7 - mAt % 8)) & 1u;
        ++mAt;
        return bit;
    }
    unsigned Bits(unsigned count) {
        unsigned value = 0;
        for (unsigned i = 0; i < count; ++i) {
            value = (value << 1) | Bit();
        }
        return value;
    }
    bool Overrun() const { return mOverrun; }

private:
    const unsigned char *mBytes;
    size_t mSize;
    size_t mAt = 0;
    bool mOverrun = false;
};

// VP8's 3-byte frame tag: bit 0 clear for a key frame, bits 1-3 the version
// (0 to 3); a key frame goes on with the start code 9D 01 2A.
KeyFrame JudgeVp8(const unsigned char *payload, size_t size) {
    if (size < 6 || (payload[0] & 1u) != 0 || ((payload[0] >> 1) & 7u) > 3) {
        return KeyFrame::NO;
    }
    return payload[3] == 0x9D && payload[4] == 0x01 && payload[5] == 0x2A ? KeyFrame::YES : KeyFrame::NO;
}

// The start of VP9's uncompressed header: frame marker (2), profile (2, and a
// reserved bit for profile 3), show_existing_frame, frame_type (0 for a key
// frame). A superframe is judged by the frame it starts with, which is where
// its first frame's header is, as ffprobe judges it.
KeyFrame JudgeVp9(const unsigned char *payload, size_t size) {
    BitReader bits(payload, size);
    if (bits.Bits(2) != 2) {
        return KeyFrame::NO;
    }
    const unsigned profile = bits.Bit() | (bits.Bit() << 1);
    if (profile == 3 && bits.Bit() != 0) {
        return KeyFrame::NO;
    }
    const bool showExisting = bits.Bit() != 0;
    const bool key = !showExisting && bits.Bit() == 0;
    return key && !bits.Overrun() ? KeyFrame::YES : KeyFrame::NO;
}

// AV1 OBU types the judgement reads.
constexpr unsigned OBU_SEQUENCE_HEADER = 1;
constexpr unsigned OBU_FRAME_HEADER = 3;
constexpr unsigned OBU_FRAME = 6;
constexpr unsigned AV1_KEY_FRAME = 0;

// An unsigned LEB128 value of up to 8 bytes and at most 2^32 - 1, at at;
// false when it runs past the end or is larger.
bool ReadLeb128(const unsigned char *bytes, size_t size, size_t &at, uint64_t &value) {
    value = 0;
    for (unsigned i = 0; i < 8; ++i) {
        if (at >= size) {
            return false;
        }
        const unsigned char byte = bytes[at++];
        value |= uint64_t{byte & 0x7Fu} << (7 * i);
        if ((byte & 0x80u) == 0) {
            return value <= UINT32_MAX;
        }
    }
    return false;
}

}  // namespace

KeyFrameReader::KeyFrameReader(const std::string &fourcc)
    : mCodec(fourcc == "VP80"   ? Codec::VP8
             : fourcc == "VP90" ? Codec::VP9
             : fourcc == "AV01" ? Codec::AV1
                                : Codec::OTHER) {}

KeyFrame KeyFrameReader::Judge(const unsigned char *payload, size_t size) {
    switch (mCodec) {
        case Codec::VP8:
            return JudgeVp8(payload, size);
        case Codec::VP9:
            return JudgeVp9(payload, size);
        case Codec::AV1:
            return JudgeAv1(payload, size);
        case Codec::OTHER:
            break;
    }
    return KeyFrame::UNKNOWN;
}

// A temporal unit is a key frame when the first frame it shows (in spatial
// layer 0) is a key frame; hidden frames before it do not count. A frame shown
// again (show_existing_frame) counts as not a key frame. Frame headers are
// read only after a sequence header, which says whether they are the reduced
// form of a still picture (always a shown key frame).
KeyFrame KeyFrameReader::JudgeAv1(const unsigned char *payload, size_t size) {
    size_t at = 0;
    while (at < size) {
        BitReader header(payload + at, size - at);
        const bool forbidden = header.Bit() != 0;
        const unsigned type = header.Bits(4);
        const bool extension = header.Bit() != 0;
        const bool hasSize = header.Bit() != 0;
        header.Bit();
        unsigned spatialId = 0;
        if (extension) {
            header.Bits(3);  // temporal_id
            spatialId = header.Bits(2);
        }
        if (forbidden || header.Overrun()) {
            return KeyFrame::NO;
        }
        at += extension ? 2 : 1;
        uint64_t obuSize = size - at;
        if (hasSize && !ReadLeb128(payload, size, at, obuSize)) {
            return KeyFrame::NO;
        }
        if (obuSize > size - at) {
            return KeyFrame::NO;
        }
        BitReader body(payload + at, static_cast<size_t>(obuSize));
        if (type == OBU_SEQUENCE_HEADER) {
            body.Bits(3);  // seq_profile
            body.Bit();    // still_picture
            const bool reduced = body.Bit() != 0;
            if (body.Overrun()) {
                return KeyFrame::NO;
            }
            mAv1SequenceSeen = true;
            mAv1ReducedStillPicture = reduced;
        } else if ((type == OBU_FRAME_HEADER || type == OBU_FRAME) && spatialId == 0) {
            if (!mAv1SequenceSeen) {
                return KeyFrame::NO;
            }
            if (mAv1ReducedStillPicture) {
                return KeyFrame::YES;
            }
            if (body.Bit() != 0) {  // show_existing_frame
                return KeyFrame::NO;
            }
            const unsigned frameType = body.Bits(2);
            const bool shown = body.Bit() != 0;
            if (body.Overrun()) {
                return KeyFrame::NO;
            }
            if (shown) {
                return frameType == AV1_KEY_FRAME ? KeyFrame::YES : KeyFrame::NO;
            }
        }
        at += static_cast<size_t>(obuSize);
    }
    return KeyFrame::NO;
}

}  // namespace IvfInfo
