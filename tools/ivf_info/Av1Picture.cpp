/*
 * Turns the OBUs of a temporal unit into picture records: type, visibility, size, quantizer index
 * and refreshed slots. Most syntax elements are read just to move the bit position on, since one
 * skipped or extra bit would shift every later field. Read dispatches the OBUs, ReadSequence
 * stores the field widths and switches, and ReadFrameHeader uses them together with the eight
 * reference slots. Both work on local copies and store them once the bits have proved sufficient,
 * so a truncated header leaves the earlier state in force. Sequence headers must therefore come
 * before the frames that use them, and frames must be read in stream order.
 */
#include "Av1Picture.h"

#include <algorithm>

namespace IvfInfo {

namespace {

using Sequence = Av1PictureReader::Sequence;
using References = std::array<Av1PictureReader::Reference, Av1PictureReader::NUM_REF_FRAMES>;

// Values of the two-bit frame_type. The remaining value, 1, is an inter frame and falls to the
// default case in TypeOf.
constexpr unsigned KEY_FRAME = 0;
constexpr unsigned INTRA_ONLY_FRAME = 2;
constexpr unsigned SWITCH_FRAME = 3;
constexpr unsigned SELECT = 2;  // SELECT_SCREEN_CONTENT_TOOLS, SELECT_INTEGER_MV
// One bit for each of the eight reference slots.
constexpr uint32_t ALL_FRAMES = 0xFF;
// The superres scale is 8 over a denominator of 9 plus three bits, thus 9 to 16. A denominator of
// 8 means no scaling.
constexpr unsigned SUPERRES_NUM = 8;
constexpr unsigned SUPERRES_DENOM_MIN = 9;
constexpr unsigned SUPERRES_DENOM_BITS = 3;
// Tile limits in luma samples and in tile counts. SkipTileInfo converts the first two to
// superblocks.
constexpr uint32_t MAX_TILE_WIDTH = 4096;
constexpr uint32_t MAX_TILE_AREA = 4096 * 2304;
constexpr uint32_t MAX_TILE_COLS = 64;
constexpr uint32_t MAX_TILE_ROWS = 64;
// Colour codes of sRGB, whose chroma is not subsampled.
constexpr unsigned CP_BT_709 = 1;
constexpr unsigned TC_SRGB = 13;
constexpr unsigned MC_IDENTITY = 0;

PictureType TypeOf(unsigned frameType) {
    switch (frameType) {
        case KEY_FRAME:
            return PictureType::KEY;
        case INTRA_ONLY_FRAME:
            return PictureType::INTRA_ONLY;
        case SWITCH_FRAME:
            return PictureType::SWITCH;
        default:
            return PictureType::INTER;
    }
}

// uvlc(): leading zeros, a 1, then as many bits.
void SkipUvlc(BitReader &bits) {
    // The bits 00101 give two leading zeros, so two more bits are taken after the 1. Past the end
    // Bit() returns 0 without end, which is why the loop also tests Overrun(). With 32 or more
    // zeros no value bits follow.
    unsigned leadingZeros = 0;
    while (bits.Bit() == 0 && !bits.Overrun()) {
        ++leadingZeros;
    }
    if (leadingZeros < 32) {
        bits.Bits(leadingZeros);
    }
}

// ns(n): a value below n in as few bits as the range needs.
uint32_t Ns(BitReader &bits, uint32_t n) {
    // For n = 5, w is 3 and m is 3: two bits give 0, 1 or 2 directly, while 3 takes one more bit
    // and becomes 3 or 4. For n = 1 nothing is read. n must not be 0, as w - 1 would wrap; the
    // callers' loops stop before the remaining size reaches 0.
    unsigned w = 0;
    for (uint32_t x = n; x != 0; x >>= 1) {
        ++w;
    }
    const uint32_t m = (uint32_t{1} << w) - n;
    const uint32_t v = bits.Bits(w - 1);
    return v < m ? v : (v << 1) - m + bits.Bit();
}

// tile_log2(): the smallest k with blockSize << k at least target.
unsigned TileLog2(uint32_t blockSize, uint32_t target) {
    // Block size 64 and target 100 give 1, because 128 covers 100. The 64-bit shift keeps the
    // product from wrapping. blockSize must not be 0, or the loop would never reach a nonzero
    // target.
    unsigned k = 0;
    while ((uint64_t{blockSize} << k) < target) {
        ++k;
    }
    return k;
}

// Walks color_config(), keeping values just as long as they decide which later bits exist. The &&
// chains matter: their right-hand sides consume a bit, so the order of the operands is the order
// of the bitstream.
void SkipColorConfig(BitReader &bits, unsigned profile) {
    const bool highBitDepth = bits.Bit() != 0;
    unsigned bitDepth = highBitDepth ? 10 : 8;
    if (profile == 2 && highBitDepth && bits.Bit() != 0) {  // twelve_bit
        bitDepth = 12;
    }
    // Profile 1 has no mono_chrome bit, so none may be consumed for it.
    const bool monochrome = profile != 1 && bits.Bit() != 0;
    unsigned primaries = 2;  // unspecified
    unsigned transfer = 2;
    unsigned matrix = 2;
    if (bits.Bit() != 0) {  // color_description_present_flag
        primaries = bits.Bits(8);
        transfer = bits.Bits(8);
        matrix = bits.Bits(8);
    }
    // Monochrome has no chroma planes, hence neither subsampling nor separate_uv_delta_q is coded.
    if (monochrome) {
        bits.Bit();  // color_range
        return;
    }
    // The sRGB combination implies its range and subsampling, so it goes straight to
    // separate_uv_delta_q.
    if (primaries != CP_BT_709 || transfer != TC_SRGB || matrix != MC_IDENTITY) {
        bits.Bit();  // color_range
        bool subsamplingX = profile == 0;
        bool subsamplingY = profile == 0;
        // Profile 2 codes subsampling at 12 bits alone: one bit for x, and one for y if x is set.
        // At 8 or 10 bits it is fixed as horizontal without vertical, and no bits are read.
        if (profile > 1) {
            subsamplingX = bitDepth != 12 || bits.Bit() != 0;
            subsamplingY = bitDepth == 12 && subsamplingX && bits.Bit() != 0;
        }
        if (subsamplingX && subsamplingY) {
            bits.Bits(2);  // chroma_sample_position
        }
    }
    bits.Bit();  // separate_uv_delta_q
}

// tile_info() of a frame of this size (after superres).
void SkipTileInfo(BitReader &bits, uint32_t frameWidth, uint32_t frameHeight, bool superblock128) {
    // Sizes in units of 4 samples, rounded up to an even count, then in superblocks, rounded up. A
    // 1920x1080 frame has 480 by 270 units, which makes 30 by 17 superblocks of 64 samples.
    const uint32_t miCols = 2 * ((frameWidth + 7) >> 3);
    const uint32_t miRows = 2 * ((frameHeight + 7) >> 3);
    const unsigned sbShift = superblock128 ? 5 : 4;
    const uint32_t sbCols = (miCols + (1u << sbShift) - 1) >> sbShift;
    const uint32_t sbRows = (miRows + (1u << sbShift) - 1) >> sbShift;
    // log2 of the superblock side in samples: 6 or 7, as a unit of 4 samples adds 2 to the shift.
    const unsigned sbSize = sbShift + 2;
    const uint32_t maxTileWidthSb = MAX_TILE_WIDTH >> sbSize;
    uint32_t maxTileAreaSb = MAX_TILE_AREA >> (2 * sbSize);
    // These bounds decide how many bits the tile layout takes. For 30 by 17 superblocks of 64
    // samples both minimums are 0 and both maximums are 5.
    const unsigned minLog2TileCols = TileLog2(maxTileWidthSb, sbCols);
    const unsigned maxLog2TileCols = TileLog2(1, std::min(sbCols, MAX_TILE_COLS));
    const unsigned maxLog2TileRows = TileLog2(1, std::min(sbRows, MAX_TILE_ROWS));
    const unsigned minLog2Tiles = std::max(minLog2TileCols, TileLog2(maxTileAreaSb, sbRows * sbCols));
    unsigned colsLog2 = 0;
    unsigned rowsLog2 = 0;
    if (bits.Bit() != 0) {  // uniform_tile_spacing_flag
        colsLog2 = minLog2TileCols;
        // Each 1 bit doubles the columns and a 0 ends the run. At the maximum no closing 0 is
        // coded, so the bound has to be tested before a bit is read.
        while (colsLog2 < maxLog2TileCols && bits.Bit() != 0) {
            ++colsLog2;
        }
        // The rows must supply whatever part of the minimum tile count the columns have not
        // reached.
        rowsLog2 = minLog2Tiles > colsLog2 ? minLog2Tiles - colsLog2 : 0;
        while (rowsLog2 < maxLog2TileRows && bits.Bit() != 0) {
            ++rowsLog2;
        }
    } else {
        // Explicit spacing: the size of each column, then of each row. ns() is given the
        // superblocks still left, capped by the largest tile, so startSb cannot pass the frame
        // edge.
        uint32_t widestTileSb = 1;
        uint32_t cols = 0;
        for (uint32_t startSb = 0; startSb < sbCols && !bits.Overrun(); ++cols) {
            const uint32_t sizeSb = Ns(bits, std::min(sbCols - startSb, maxTileWidthSb)) + 1;
            widestTileSb = std::max(widestTileSb, sizeSb);
            startSb += sizeSb;
        }
        colsLog2 = TileLog2(1, cols);
        // The row height limit follows from the area limit and the widest column. With 510
        // superblocks, no required split and a widest column of 15, the limit is 34, so the 17
        // remaining rows are what bounds ns().
        maxTileAreaSb = minLog2Tiles > 0 ? (sbRows * sbCols) >> (minLog2Tiles + 1) : sbRows * sbCols;
        const uint32_t maxTileHeightSb = std::max<uint32_t>(maxTileAreaSb / widestTileSb, 1);
        uint32_t rows = 0;
        for (uint32_t startSb = 0; startSb < sbRows && !bits.Overrun(); ++rows) {
            startSb += Ns(bits, std::min(sbRows - startSb, maxTileHeightSb)) + 1;
        }
        rowsLog2 = TileLog2(1, rows);
    }
    // The tile id takes as many bits as both logarithms together. A single tile codes neither
    // field.
    if (colsLog2 > 0 || rowsLog2 > 0) {
        bits.Bits(colsLog2 + rowsLog2);  // context_update_tile_id
        bits.Bits(2);                    // tile_size_bytes_minus_1
    }
}

// set_frame_refs(): the reference slots that frame_refs_short_signaling
// implies, from the last and golden ones and the slots' order hints.
std::array<unsigned, Av1PictureReader::REFS_PER_FRAME> FrameRefs(const Sequence &sequence,
                                                                 const References &references,
                                                                 uint32_t orderHint, unsigned last,
                                                                 unsigned gold) {
    constexpr size_t SLOTS = Av1PictureReader::NUM_REF_FRAMES;
    // One past the last slot number, marking a reference still without a slot.
    constexpr size_t NONE = SLOTS;
    std::array<size_t, Av1PictureReader::REFS_PER_FRAME> refs;
    refs.fill(NONE);
    refs[0] = last;  // LAST_FRAME
    refs[3] = gold;  // GOLDEN_FRAME
    // A slot already given to a reference is passed over by find(), which keeps the choices
    // distinct while slots remain.
    std::array<bool, SLOTS> used{};
    used[last] = true;
    used[gold] = true;
    // Half the range of the order hints, the value that stands for the current frame in shifted.
    // This needs orderHintBits of at least 1, which holds because short signaling is read only
    // when order hints are enabled.
    const int curFrameHint = 1 << (sequence.orderHintBits - 1);
    std::array<int, SLOTS> shifted{};
    for (size_t i = 0; i < SLOTS; ++i) {
        // get_relative_dist(RefOrderHint[i], OrderHint)
        const int diff = static_cast<int>(references[i].orderHint) - static_cast<int>(orderHint);
        // Wraps the difference into a signed distance. With 4 hint bits, hint 15 seen from hint 1
        // gives 14, which becomes 6 - 8 = -2, so shifted is 6, below 8 and thus earlier. A plain
        // comparison would call it later.
        shifted[i] = curFrameHint + ((diff & (curFrameHint - 1)) - (diff & curFrameHint));
    }
    // The unused slot whose hint is backward (at or after the current one) or
    // forward, the latest or the earliest of them; NONE for none.
    const auto find = [&](bool backward, bool latest) {
        // On equal hints the latest search takes the higher slot, through >=, and the earliest
        // search the lower one, through <. An encoder and a decoder must break ties alike, or they
        // would name different slots.
        size_t ref = NONE;
        for (size_t i = 0; i < SLOTS; ++i) {
            const int hint = shifted[i];
            if (!used[i] && (hint >= curFrameHint) == backward &&
                (ref == NONE || (latest ? hint >= shifted[ref] : hint < shifted[ref]))) {
                ref = i;
            }
        }
        return ref;
    };
    const auto take = [&](size_t frame, size_t ref) {
        if (ref != NONE) {
            refs[frame] = ref;
            used[ref] = true;
        }
    };
    // The order of these calls matters, since each one removes its slot from the later searches.
    take(6, find(true, true));   // ALTREF_FRAME: the latest backward
    take(4, find(true, false));  // BWDREF_FRAME: the earliest backward
    take(5, find(true, false));  // ALTREF2_FRAME: the next earliest backward
    for (const size_t frame :
         {size_t{1}, size_t{2}, size_t{4}, size_t{5}, size_t{6}}) {  // LAST2, LAST3, BWDREF, ALTREF2, ALTREF
        // What is still open gets the nearest earlier frames, the closest first.
        if (refs[frame] == NONE) {
            take(frame, find(false, true));
        }
    }
    // Last resort for references that found no unused slot: the earliest slot of all, used or not.
    // Several references may share it.
    size_t earliest = 0;
    for (size_t i = 1; i < SLOTS; ++i) {
        earliest = shifted[i] < shifted[earliest] ? i : earliest;
    }
    std::array<unsigned, Av1PictureReader::REFS_PER_FRAME> slots{};
    for (size_t i = 0; i < refs.size(); ++i) {
        slots[i] = static_cast<unsigned>(refs[i] == NONE ? earliest : refs[i]);
    }
    return slots;
}

}  // namespace

// Parses into a local Sequence and replaces the stored one only if the whole header was there.
// Fields that are not coded keep the defaults of Sequence.
bool Av1PictureReader::ReadSequence(BitReader &bits) {
    Sequence s;
    const unsigned profile = bits.Bits(3);
    bits.Bit();  // still_picture
    s.reduced = bits.Bit() != 0;
    // A reduced header leaves one operating point, no decoder model, no frame ids and zero order
    // hint bits, so the matching reads in ReadFrameHeader take nothing.
    if (s.reduced) {
        bits.Bits(5);  // seq_level_idx[0]
    } else {
        if (bits.Bit() != 0) {  // timing_info_present_flag
            bits.Bits(32);      // num_units_in_display_tick
            bits.Bits(32);      // time_scale
            s.equalPictureInterval = bits.Bit() != 0;
            if (s.equalPictureInterval) {
                SkipUvlc(bits);  // num_ticks_per_picture_minus_1
            }
            s.decoderModelInfo = bits.Bit() != 0;
            if (s.decoderModelInfo) {
                // The three lengths are bit counts of later fields, coded minus one. The first is
                // used in the loop below, the others in frame headers.
                s.bufferDelayLength = bits.Bits(5) + 1;
                bits.Bits(32);  // num_units_in_decoding_tick
                s.bufferRemovalTimeLength = bits.Bits(5) + 1;
                s.presentationTimeLength = bits.Bits(5) + 1;
            }
        }
        const bool initialDisplayDelay = bits.Bit() != 0;
        // Five bits plus one give 1 to 32, which fits the arrays of MAX_OPERATING_POINTS entries.
        s.operatingPoints = bits.Bits(5) + 1;
        for (unsigned i = 0; i < s.operatingPoints; ++i) {
            s.operatingPointIdc[i] = bits.Bits(12);
            // The tier bit exists only for level indexes above 7.
            if (bits.Bits(5) > 7) {  // seq_level_idx
                bits.Bit();          // seq_tier
            }
            if (s.decoderModelInfo) {
                s.decoderModelPresent[i] = bits.Bit() != 0;
                if (s.decoderModelPresent[i]) {
                    bits.Bits(s.bufferDelayLength);  // decoder_buffer_delay
                    bits.Bits(s.bufferDelayLength);  // encoder_buffer_delay
                    bits.Bit();                      // low_delay_mode_flag
                }
            }
            if (initialDisplayDelay && bits.Bit() != 0) {
                bits.Bits(4);  // initial_display_delay_minus_1
            }
        }
    }
    s.frameWidthBits = bits.Bits(4) + 1;
    s.frameHeightBits = bits.Bits(4) + 1;
    s.maxWidth = bits.Bits(s.frameWidthBits) + 1;
    s.maxHeight = bits.Bits(s.frameHeightBits) + 1;
    s.frameIds = !s.reduced && bits.Bit() != 0;
    if (s.frameIds) {
        s.deltaFrameIdLength = bits.Bits(4) + 2;
        // Coded on top of the delta length: with coded values 12 and 0 the delta takes 14 bits and
        // the id 15. The longest id is 25 bits, within what Bits() can return.
        s.frameIdLength = bits.Bits(3) + 1 + s.deltaFrameIdLength;
    }
    s.superblock128 = bits.Bit() != 0;
    bits.Bits(2);  // enable_filter_intra, enable_intra_edge_filter
    if (s.reduced) {
        s.forceScreenContentTools = SELECT;
        s.forceIntegerMv = SELECT;
    } else {
        bits.Bits(4);  // interintra and masked compound, warped motion, dual filter
        s.orderHint = bits.Bit() != 0;
        if (s.orderHint) {
            bits.Bit();  // enable_jnt_comp
            s.refFrameMvs = bits.Bit() != 0;
        }
        // A first bit of 1 leaves the choice to each frame; otherwise a second bit fixes it to 0
        // or 1.
        s.forceScreenContentTools = bits.Bit() != 0 ? SELECT : bits.Bit();
        s.forceIntegerMv = SELECT;
        // With screen content tools forced off there is no integer motion vector choice in the
        // stream. The SELECT set above is then never consulted by a frame.
        if (s.forceScreenContentTools > 0) {
            s.forceIntegerMv = bits.Bit() != 0 ? SELECT : bits.Bit();
        }
        // Tested again rather than merged with the block above, because the bit count is coded
        // after the screen content fields.
        if (s.orderHint) {
            s.orderHintBits = bits.Bits(3) + 1;
        }
    }
    s.superres = bits.Bit() != 0;
    bits.Bits(2);  // enable_cdef, enable_restoration
    SkipColorConfig(bits, profile);
    s.filmGrain = bits.Bit() != 0;
    // One check at the end is enough: reads past the end yield 0 and the overrun mark stays set.
    if (bits.Overrun()) {
        return false;
    }
    mSequence = s;
    mSequenceSeen = true;
    return true;
}

// uncompressed_header() up to base_q_idx. The reference slots change only
// when the header was read that far.
void Av1PictureReader::ReadFrameHeader(BitReader &bits, const Av1Obu &obu, Picture &picture) {
    const Sequence &s = mSequence;
    // Working copy of the slots. Returning early drops it, along with any order hints written into
    // it.
    References refs = mReferences;
    // What a reduced still picture header implies without coding it: a shown, error resilient key
    // frame.
    unsigned frameType = KEY_FRAME;
    bool shown = true;
    bool errorResilient = true;
    if (!s.reduced) {
        if (bits.Bit() != 0) {  // show_existing_frame
            const unsigned slot = bits.Bits(3);
            if (s.decoderModelInfo && !s.equalPictureInterval) {
                bits.Bits(s.presentationTimeLength);  // temporal_point_info()
            }
            if (s.frameIds) {
                bits.Bits(s.frameIdLength);  // display_frame_id
            }
            // Showing a stored frame codes nothing more, so the header ends here. The picture's
            // size and quantizer index are not filled in.
            if (bits.Overrun()) {
                return;
            }
            picture.type = PictureType::SHOWN_AGAIN;
            picture.shown = true;
            // A key frame shown again is loaded into every slot.
            const bool key = refs[slot].frameType == KEY_FRAME;
            picture.refreshFlags = key ? ALL_FRAMES : 0;
            if (key) {
                mReferences.fill(refs[slot]);
            }
            return;
        }
        frameType = bits.Bits(2);
        shown = bits.Bit() != 0;
        if (shown && s.decoderModelInfo && !s.equalPictureInterval) {
            bits.Bits(s.presentationTimeLength);  // temporal_point_info()
        }
        if (!shown) {
            bits.Bit();  // showable_frame
        }
        // The bit is coded only where the first two conditions fail. A switch frame and a shown
        // key frame are always error resilient.
        errorResilient = frameType == SWITCH_FRAME || (frameType == KEY_FRAME && shown) || bits.Bit() != 0;
    }
    // An overrun up to here leaves the picture untouched. A later one keeps the type and
    // visibility but no size, quantizer index or refresh flags.
    if (bits.Overrun()) {
        return;
    }
    picture.type = TypeOf(frameType);
    picture.shown = shown;
    const bool intra = frameType == KEY_FRAME || frameType == INTRA_ONLY_FRAME;
    if (frameType == KEY_FRAME && shown) {
        for (Reference &ref : refs) {
            ref.orderHint = 0;
        }
    }
    const bool disableCdfUpdate = bits.Bit() != 0;
    const unsigned screenContentTools =
        s.forceScreenContentTools == SELECT ? bits.Bit() : s.forceScreenContentTools;
    unsigned forceIntegerMv = 0;
    if (screenContentTools != 0) {
        forceIntegerMv = s.forceIntegerMv == SELECT ? bits.Bit() : s.forceIntegerMv;
    }
    if (intra) {
        forceIntegerMv = 1;
    }
    if (s.frameIds) {
        bits.Bits(s.frameIdLength);  // current_frame_id
    }
    // A switch frame always codes its own size, and a reduced header never does; neither spends a
    // bit on saying so.
    const bool sizeOverride = frameType == SWITCH_FRAME || (!s.reduced && bits.Bit() != 0);
    const uint32_t orderHint = bits.Bits(s.orderHintBits);
    if (!intra && !errorResilient) {
        bits.Bits(3);  // primary_ref_frame
    }
    if (s.decoderModelInfo && bits.Bit() != 0) {  // buffer_removal_time_present_flag
        for (unsigned op = 0; op < s.operatingPoints; ++op) {
            // The low eight bits name temporal layers and the next four spatial ones. An idc of
            // 0x101 covers temporal layer 0 and spatial layer 0, while 0 covers every layer. A
            // removal time is present just for the points this frame belongs to.
            const uint32_t idc = s.operatingPointIdc[op];
            const bool inTemporalLayer = ((idc >> obu.temporalId) & 1u) != 0;
            const bool inSpatialLayer = ((idc >> (obu.spatialId + 8)) & 1u) != 0;
            if (s.decoderModelPresent[op] && (idc == 0 || (inTemporalLayer && inSpatialLayer))) {
                bits.Bits(s.bufferRemovalTimeLength);  // buffer_removal_time
            }
        }
    }
    // A switch frame and a shown key frame replace all slots, and the mask is not coded for them.
    const uint32_t refresh =
        frameType == SWITCH_FRAME || (frameType == KEY_FRAME && shown) ? ALL_FRAMES : bits.Bits(8);
    // Error resilient frames restate the order hints of the slots. This must come before
    // FrameRefs(), which derives the references from them.
    if ((!intra || refresh != ALL_FRAMES) && errorResilient && s.orderHint) {
        for (Reference &ref : refs) {
            ref.orderHint = bits.Bits(s.orderHintBits);  // ref_order_hint
        }
    }

    uint32_t upscaledWidth = 0;
    uint32_t frameWidth = 0;
    uint32_t frameHeight = 0;
    bool sizeCoded = false;
    const auto superresParams = [&] {
        unsigned denominator = SUPERRES_NUM;
        if (s.superres && bits.Bit() != 0) {  // use_superres
            denominator = bits.Bits(SUPERRES_DENOM_BITS) + SUPERRES_DENOM_MIN;
        }
        // Rounds to the nearest width: 1920 with denominator 9 gives 15364 / 9 = 1707, and with 8
        // it stays 1920. upscaledWidth must be set before the call.
        frameWidth = (upscaledWidth * SUPERRES_NUM + denominator / 2) / denominator;
    };
    // frame_size() and render_size().
    const auto frameAndRenderSize = [&] {
        upscaledWidth = sizeOverride ? bits.Bits(s.frameWidthBits) + 1 : s.maxWidth;
        frameHeight = sizeOverride ? bits.Bits(s.frameHeightBits) + 1 : s.maxHeight;
        sizeCoded = true;
        superresParams();
        if (bits.Bit() != 0) {  // render_and_frame_size_different
            bits.Bits(32);      // render_width_minus_1, render_height_minus_1
        }
    };
    if (intra) {
        frameAndRenderSize();
        // Intra block copy is not available with superres, so the bit is present only when both
        // widths agree.
        if (screenContentTools != 0 && upscaledWidth == frameWidth) {
            bits.Bit();  // allow_intrabc
        }
    } else {
        std::array<unsigned, REFS_PER_FRAME> refSlots{};
        const bool shortSignaling = s.orderHint && bits.Bit() != 0;
        if (shortSignaling) {
            const unsigned last = bits.Bits(3);
            const unsigned gold = bits.Bits(3);
            refSlots = FrameRefs(s, refs, orderHint, last, gold);
        }
        // The loop also runs with short signaling, because the frame id deltas are coded per
        // reference either way.
        for (unsigned &slot : refSlots) {
            if (!shortSignaling) {
                slot = bits.Bits(3);  // ref_frame_idx
            }
            if (s.frameIds) {
                bits.Bits(s.deltaFrameIdLength);  // delta_frame_id_minus_1
            }
        }
        bool foundRef = false;
        // One bit per reference until the first 1, whose slot supplies the size. The refs after it
        // have no bit.
        if (sizeOverride && !errorResilient) {  // frame_size_with_refs()
            for (size_t i = 0; i < refSlots.size() && !foundRef; ++i) {
                foundRef = bits.Bit() != 0;
                if (foundRef) {
                    upscaledWidth = refs[refSlots[i]].upscaledWidth;
                    frameHeight = refs[refSlots[i]].frameHeight;
                }
            }
        }
        // A size taken from a reference still has its own superres fields, but no render size.
        if (foundRef) {
            superresParams();
        } else {
            frameAndRenderSize();
        }
        if (forceIntegerMv == 0) {
            bits.Bit();  // allow_high_precision_mv
        }
        if (bits.Bit() == 0) {  // is_filter_switchable
            bits.Bits(2);       // interpolation_filter
        }
        bits.Bit();  // is_motion_mode_switchable
        if (!errorResilient && s.refFrameMvs) {
            bits.Bit();  // use_ref_frame_mvs
        }
    }
    if (!s.reduced && !disableCdfUpdate) {
        bits.Bit();  // disable_frame_end_update_cdf
    }
    // Takes the width after superres; the upscaled width could give another number of superblocks
    // and so another number of bits before base_q_idx.
    SkipTileInfo(bits, frameWidth, frameHeight, s.superblock128);
    const uint32_t qIndex = bits.Bits(8);  // base_q_idx
    if (bits.Overrun()) {
        return;
    }
    picture.qIndex = qIndex;
    picture.refreshFlags = refresh;
    // A size inherited from a reference is not reported in the picture, though the slots below do
    // record it for later frames.
    if (sizeCoded) {
        picture.width = upscaledWidth;
        picture.height = frameHeight;
    }
    // Bit i of the mask replaces slot i, so 0x05 stores this frame in slots 0 and 2. The other
    // slots carry over.
    for (size_t i = 0; i < refs.size(); ++i) {
        if (((refresh >> i) & 1u) != 0) {
            refs[i] = Reference{frameType, upscaledWidth, frameHeight, orderHint};
        }
    }
    mReferences = refs;
}

// Appends one picture for each frame header or frame OBU, in stream order, and passes over the
// other types. Callers should feed the temporal units of one stream in order to the same reader.
void Av1PictureReader::Read(const unsigned char *payload, size_t size, Pictures &pictures) {
    size_t at = 0;
    Av1Obu obu;
    while (NextAv1Obu(payload, size, at, obu)) {
        BitReader bits(obu.body, obu.size);
        if (obu.type == OBU_SEQUENCE_HEADER) {
            // The result is not needed: after a failed read the previous sequence header, if there
            // was one, stays in use.
            ReadSequence(bits);
        } else if (obu.type == OBU_FRAME_HEADER || obu.type == OBU_FRAME) {
            Picture &picture = pictures.emplace_back();
            if (obu.extension) {
                picture.temporalId = obu.temporalId;
                picture.spatialId = obu.spatialId;
            }
            // Without a sequence header the field widths are unknown. The picture is still listed,
            // with its layer ids at most.
            if (mSequenceSeen) {
                ReadFrameHeader(bits, obu, picture);
            }
        }
    }
}

}  // namespace IvfInfo
