#include "KeyFrame.h"

#include <cstdint>

#include "Av1Obu.h"
#include "BitReader.h"

namespace IvfInfo {

namespace {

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

constexpr unsigned AV1_KEY_FRAME = 0;

}  // namespace

KeyFrameReader::KeyFrameReader(const std::string &fourcc) : mCodec(PayloadCodecOf(fourcc)) {}

KeyFrame KeyFrameReader::Judge(const unsigned char *payload, size_t size) {
    switch (mCodec) {
        case PayloadCodec::VP8:
            return JudgeVp8(payload, size);
        case PayloadCodec::VP9:
            return JudgeVp9(payload, size);
        case PayloadCodec::AV1:
            return JudgeAv1(payload, size);
        case PayloadCodec::OTHER:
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
    Av1Obu obu;
    while (NextAv1Obu(payload, size, at, obu)) {
        BitReader body(obu.body, obu.size);
        if (obu.type == OBU_SEQUENCE_HEADER) {
            body.Bits(3);  // seq_profile
            body.Bit();    // still_picture
            const bool reduced = body.Bit() != 0;
            if (body.Overrun()) {
                return KeyFrame::NO;
            }
            mAv1SequenceSeen = true;
            mAv1ReducedStillPicture = reduced;
        } else if ((obu.type == OBU_FRAME_HEADER || obu.type == OBU_FRAME) && obu.spatialId == 0) {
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
    }
    return KeyFrame::NO;
}

}  // namespace IvfInfo
