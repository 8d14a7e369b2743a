// VP8 (RFC 6386): the 3-byte frame tag, a key frame's start code and size,
// then the frame header at the start of the first partition, which is coded
// with the boolean entropy decoder (every field at probability 1/2), up to
// y_ac_qi.
#include <cstdint>

#include "Pictures.h"

namespace IvfInfo {

namespace {

constexpr size_t FRAME_TAG_SIZE = 3;
constexpr size_t KEY_FRAME_START_SIZE = 7;  // start code, width and height
constexpr unsigned HALF = 128;              // the probability of the header's fields

// RFC 6386's boolean decoder over a byte range. Bytes past the end read as 0,
// as the reference decoder reads them; the decoder holds two bytes ahead of
// the fields it has given, so only a third byte past the end marks it as
// overrun.
class BoolDecoder {
public:
    BoolDecoder(const unsigned char *bytes, size_t size) : mBytes(bytes), mSize(size) {
        mValue = (Next() << 8) | Next();
    }
    unsigned Bool(unsigned probability) {
        const unsigned split = 1 + (((mRange - 1) * probability) >> 8);
        const unsigned bigSplit = split << 8;
        unsigned bit = 0;
        if (mValue >= bigSplit) {
            bit = 1;
            mRange -= split;
            mValue -= bigSplit;
        } else {
            mRange = split;
        }
        while (mRange < 128) {
            mValue <<= 1;
            mRange <<= 1;
            if (++mBitCount == 8) {
                mBitCount = 0;
                mValue |= Next();
            }
        }
        return bit;
    }
    // L(count): an unsigned value of count fields, most significant first.
    uint32_t Literal(unsigned count) {
        uint32_t value = 0;
        for (unsigned i = 0; i < count; ++i) {
            value = (value << 1) | Bool(HALF);
        }
        return value;
    }
    // A flag, and when it is set, a value of count bits and its sign.
    void SkipOptional(unsigned count, unsigned signBits = 1) {
        if (Literal(1) != 0) {
            Literal(count + signBits);
        }
    }
    bool Overrun() const { return mMissing > 2; }

private:
    unsigned Next() {
        if (mAt >= mSize) {
            ++mMissing;
            return 0;
        }
        return mBytes[mAt++];
    }

    const unsigned char *mBytes;
    size_t mSize;
    size_t mAt = 0;
    unsigned mValue = 0;
    unsigned mRange = 255;
    unsigned mBitCount = 0;
    unsigned mMissing = 0;  // bytes read past the end
};

// The frame header's fields before the quantizer indices.
void SkipToQuantIndices(BoolDecoder &header, bool key) {
    if (key) {
        header.Literal(2);  // color_space, clamping_type
    }
    if (header.Literal(1) != 0) {                       // segmentation_enabled
        const bool updateMap = header.Literal(1) != 0;  // update_mb_segmentation_map
        if (header.Literal(1) != 0) {                   // update_segment_feature_data
            header.Literal(1);                          // segment_feature_mode
            for (int i = 0; i < 4; ++i) {
                header.SkipOptional(7);  // quantizer_update_value and sign
            }
            for (int i = 0; i < 4; ++i) {
                header.SkipOptional(6);  // lf_update_value and sign
            }
        }
        if (updateMap) {
            for (int i = 0; i < 3; ++i) {
                header.SkipOptional(8, 0);  // segment_prob
            }
        }
    }
    header.Literal(1 + 6 + 3);         // filter_type, loop_filter_level, sharpness_level
    if (header.Literal(1) != 0) {      // loop_filter_adj_enable
        if (header.Literal(1) != 0) {  // mode_ref_lf_delta_update
            for (int i = 0; i < 8; ++i) {
                header.SkipOptional(6);  // ref_frame and mb_mode delta magnitude and sign
            }
        }
    }
    header.Literal(2);  // log2_nbr_of_dct_partitions
}

}  // namespace

void ReadVp8Picture(const unsigned char *payload, size_t size, Pictures &pictures) {
    Picture &picture = pictures.emplace_back();
    if (size < FRAME_TAG_SIZE) {
        return;
    }
    const uint32_t tag = payload[0] | (uint32_t{payload[1]} << 8) | (uint32_t{payload[2]} << 16);
    const bool key = (tag & 1u) == 0;
    const unsigned version = (tag >> 1) & 7u;
    if (version > 3) {
        return;
    }
    picture.type = key ? PictureType::KEY : PictureType::INTER;
    picture.shown = ((tag >> 4) & 1u) != 0;
    size_t start = FRAME_TAG_SIZE;
    if (key) {
        if (size < FRAME_TAG_SIZE + KEY_FRAME_START_SIZE || payload[3] != 0x9D || payload[4] != 0x01 ||
            payload[5] != 0x2A) {
            return;
        }
        picture.width = (payload[6] | (uint32_t{payload[7]} << 8)) & 0x3FFFu;
        picture.height = (payload[8] | (uint32_t{payload[9]} << 8)) & 0x3FFFu;
        start += KEY_FRAME_START_SIZE;
    }
    const size_t firstPartitionSize = tag >> 5;
    const size_t available = size - start < firstPartitionSize ? size - start : firstPartitionSize;
    BoolDecoder header(payload + start, available);
    SkipToQuantIndices(header, key);
    const uint32_t qIndex = header.Literal(7);  // y_ac_qi
    if (!header.Overrun()) {
        picture.qIndex = qIndex;
    }
}

}  // namespace IvfInfo
