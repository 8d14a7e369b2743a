// VP9: the superframe index that may end a frame, and each frame's
// uncompressed header up to base_q_idx, field by field in the order the
// bitstream codes them (uncompressed_header).
#include <cstdint>

#include "BitReader.h"
#include "Pictures.h"

namespace IvfInfo {

namespace {

constexpr uint32_t FRAME_SYNC_CODE = 0x498342;
constexpr uint32_t ALL_FRAMES = 0xFF;
constexpr unsigned CS_RGB = 7;

void SkipColorConfig(BitReader &bits, unsigned profile) {
    if (profile >= 2) {
        bits.Bit();  // ten_or_twelve_bit
    }
    const unsigned colorSpace = bits.Bits(3);
    if (colorSpace != CS_RGB) {
        bits.Bit();  // color_range
        if (profile == 1 || profile == 3) {
            bits.Bits(3);  // subsampling_x, subsampling_y, reserved_zero
        }
    } else if (profile == 1 || profile == 3) {
        bits.Bit();  // reserved_zero
    }
}

// frame_size(): the coded size.
void ReadFrameSize(BitReader &bits, Picture &picture) {
    const uint32_t width = bits.Bits(16) + 1;
    const uint32_t height = bits.Bits(16) + 1;
    if (!bits.Overrun()) {
        picture.width = width;
        picture.height = height;
    }
}

void SkipRenderSize(BitReader &bits) {
    if (bits.Bit() != 0) {  // render_and_frame_size_different
        bits.Bits(32);
    }
}

// loop_filter_params(): level, sharpness and the deltas (each su(6)).
void SkipLoopFilterParams(BitReader &bits) {
    bits.Bits(6 + 3);
    if (bits.Bit() != 0 && bits.Bit() != 0) {  // loop_filter_delta_enabled, _update
        for (int i = 0; i < 4 + 2; ++i) {      // ref deltas, mode deltas
            if (bits.Bit() != 0) {
                bits.Bits(7);
            }
        }
    }
}

// One frame's uncompressed header; the fields are set as far as it reads.
void ReadFrame(const unsigned char *frame, size_t size, Picture &picture) {
    BitReader bits(frame, size);
    if (bits.Bits(2) != 2) {  // frame_marker
        return;
    }
    const unsigned profile = bits.Bit() | (bits.Bit() << 1);
    if (profile == 3 && bits.Bit() != 0) {
        return;
    }
    const bool showExisting = bits.Bit() != 0;
    if (bits.Overrun()) {
        return;
    }
    if (showExisting) {
        bits.Bits(3);  // frame_to_show_map_idx
        if (!bits.Overrun()) {
            picture.type = PictureType::SHOWN_AGAIN;
            picture.shown = true;
            picture.refreshFlags = 0;
        }
        return;
    }
    const bool key = bits.Bit() == 0;
    const bool shown = bits.Bit() != 0;
    const bool errorResilient = bits.Bit() != 0;
    if (bits.Overrun()) {
        return;
    }
    picture.shown = shown;
    bool intraOnly = false;
    uint32_t refresh = ALL_FRAMES;
    if (key) {
        if (bits.Bits(24) != FRAME_SYNC_CODE) {
            return;
        }
        picture.type = PictureType::KEY;
        SkipColorConfig(bits, profile);
        ReadFrameSize(bits, picture);
        SkipRenderSize(bits);
    } else {
        intraOnly = !shown && bits.Bit() != 0;
        if (!errorResilient) {
            bits.Bits(2);  // reset_frame_context
        }
        if (intraOnly) {
            if (bits.Bits(24) != FRAME_SYNC_CODE) {
                return;
            }
            picture.type = PictureType::INTRA_ONLY;
            if (profile > 0) {
                SkipColorConfig(bits, profile);
            }
            refresh = bits.Bits(8);
            ReadFrameSize(bits, picture);
            SkipRenderSize(bits);
        } else {
            if (bits.Overrun()) {
                return;
            }
            picture.type = PictureType::INTER;
            refresh = bits.Bits(8);
            bits.Bits(3 * 4);  // ref_frame_idx and ref_frame_sign_bias, three of each
            bool foundRef = false;
            for (int i = 0; i < 3 && !foundRef; ++i) {
                foundRef = bits.Bit() != 0;
            }
            if (!foundRef) {
                ReadFrameSize(bits, picture);
            }
            SkipRenderSize(bits);
            bits.Bit();             // allow_high_precision_mv
            if (bits.Bit() == 0) {  // is_filter_switchable
                bits.Bits(2);       // raw_interpolation_filter
            }
        }
    }
    if (bits.Overrun()) {
        picture.width.reset();
        picture.height.reset();
        return;
    }
    picture.refreshFlags = refresh;
    if (!errorResilient) {
        bits.Bits(2);  // refresh_frame_context, frame_parallel_decoding_mode
    }
    bits.Bits(2);  // frame_context_idx
    SkipLoopFilterParams(bits);
    const uint32_t qIndex = bits.Bits(8);  // base_q_idx
    if (!bits.Overrun()) {
        picture.qIndex = qIndex;
    }
}

}  // namespace

// A superframe ends in its index: a marker byte 110SSNNN (S + 1 bytes per
// frame size, N + 1 frames), the sizes (little-endian) and the marker again.
// The frames fill the payload before the index; a payload whose index does
// not add up is one frame.
void ReadVp9Pictures(const unsigned char *payload, size_t size, Pictures &pictures) {
    if (size > 0 && (payload[size - 1] & 0xE0u) == 0xC0u) {
        const unsigned marker = payload[size - 1];
        const size_t sizeBytes = ((marker >> 3) & 3u) + 1;
        const size_t frames = (marker & 7u) + 1;
        const size_t indexSize = 2 + sizeBytes * frames;
        if (size >= indexSize && payload[size - indexSize] == marker) {
            const unsigned char *entry = payload + size - indexSize + 1;
            uint64_t total = 0;
            for (size_t i = 0; i < frames * sizeBytes; ++i) {
                total += uint64_t{entry[i]} << (8 * (i % sizeBytes));
            }
            if (total <= size - indexSize) {
                size_t at = 0;
                for (size_t i = 0; i < frames; ++i, entry += sizeBytes) {
                    size_t frameSize = 0;
                    for (size_t k = 0; k < sizeBytes; ++k) {
                        frameSize |= size_t{entry[k]} << (8 * k);
                    }
                    ReadFrame(payload + at, frameSize, pictures.emplace_back());
                    at += frameSize;
                }
                return;
            }
        }
    }
    ReadFrame(payload, size, pictures.emplace_back());
}

}  // namespace IvfInfo
