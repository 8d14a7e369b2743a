// AV1: the sequence header and each frame header of a temporal unit up to
// base_q_idx, field by field in the order the bitstream codes them
// (sequence_header_obu, then uncompressed_header). A frame header depends on the latest
// sequence header and on the reference frames that earlier frames left, so
// the reader keeps both from one temporal unit to the next.
#ifndef TALUVO_IVF_INFO_AV1_PICTURE_H
#define TALUVO_IVF_INFO_AV1_PICTURE_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "Av1Obu.h"
#include "BitReader.h"
#include "Pictures.h"

namespace IvfInfo {

class Av1PictureReader {
public:
    void Read(const unsigned char *payload, size_t size, Pictures &pictures);

    static constexpr int NUM_REF_FRAMES = 8;
    static constexpr int REFS_PER_FRAME = 7;
    static constexpr int MAX_OPERATING_POINTS = 32;

    // What the frame headers need of the sequence header.
    struct Sequence {
        bool reduced = false;  // reduced_still_picture_header
        bool decoderModelInfo = false;
        bool equalPictureInterval = false;
        unsigned bufferDelayLength = 0;        // buffer_delay_length_minus_1 + 1
        unsigned bufferRemovalTimeLength = 0;  // buffer_removal_time_length_minus_1 + 1
        unsigned presentationTimeLength = 0;   // frame_presentation_time_length_minus_1 + 1
        unsigned operatingPoints = 1;
        std::array<uint32_t, MAX_OPERATING_POINTS> operatingPointIdc{};
        std::array<bool, MAX_OPERATING_POINTS> decoderModelPresent{};
        unsigned frameWidthBits = 0;
        unsigned frameHeightBits = 0;
        uint32_t maxWidth = 0;
        uint32_t maxHeight = 0;
        bool frameIds = false;            // frame_id_numbers_present_flag
        unsigned deltaFrameIdLength = 0;  // delta_frame_id_length_minus_2 + 2
        unsigned frameIdLength = 0;       // idLen
        bool superblock128 = false;
        bool orderHint = false;  // enable_order_hint
        bool refFrameMvs = false;
        unsigned forceScreenContentTools = 0;  // 2: chosen per frame
        unsigned forceIntegerMv = 0;           // 2: chosen per frame
        unsigned orderHintBits = 0;
        bool superres = false;
        bool filmGrain = false;
    };

    // What a frame leaves in a reference slot.
    struct Reference {
        unsigned frameType = 0;
        uint32_t upscaledWidth = 0;
        uint32_t frameHeight = 0;
        uint32_t orderHint = 0;
    };

private:
    bool ReadSequence(BitReader &bits);
    void ReadFrameHeader(BitReader &bits, const Av1Obu &obu, Picture &picture);

    bool mSequenceSeen = false;
    Sequence mSequence;
    std::array<Reference, NUM_REF_FRAMES> mReferences{};
};

}  // namespace IvfInfo

#endif
