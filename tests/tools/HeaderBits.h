// Codec header bytes written field by field, for tests that make headers by
// hand.
#ifndef TALUVO_TEST_HEADER_BITS_H
#define TALUVO_TEST_HEADER_BITS_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace TaluvoTest {

// Fields of (bit count, value), most significant bit first, padded with zero
// bits to whole bytes.
using BitFields = std::vector<std::pair<unsigned, uint32_t>>;

inline std::string Bits(const BitFields &fields) {
    std::string bytes;
    unsigned used = 0;
    for (const auto &[count, value] : fields) {
        for (unsigned i = count; i > 0; --i) {
            if (used % 8 == 0) {
                bytes += '\0';
            }
            bytes.back() = static_cast<char>(static_cast<unsigned char>(bytes.back()) |
                                             (((value >> (i - 1)) & 1u) << (7 - used % 8)));
            ++used;
        }
    }
    return bytes;
}

// VP9 uncompressed headers (profile 0) up to base_q_idx, each ending in
// refresh_frame_context and frame_parallel_decoding_mode set, frame context
// 0, loop filter level 10 without deltas, then the q index.
inline std::string Vp9Header(BitFields start, uint32_t q) {
    start.insert(start.end(), {{2, 3}, {2, 0}, {6, 10}, {3, 0}, {1, 0}, {8, q}});
    return Bits(start);
}

constexpr uint32_t VP9_SYNC_CODE = 0x498342;

// A shown key frame of this size (BT.601 colour).
inline std::string Vp9Key(uint32_t q, uint32_t width, uint32_t height) {
    return Vp9Header({{2, 2},
                      {2, 0},
                      {1, 0},
                      {1, 0},
                      {1, 1},
                      {1, 0},
                      {24, VP9_SYNC_CODE},
                      {3, 1},
                      {1, 0},
                      {16, width - 1},
                      {16, height - 1},
                      {1, 0}},
                     q);
}

// An inter frame refreshing slot 0, its size from its first reference.
inline std::string Vp9Inter(uint32_t q, bool shown) {
    return Vp9Header({{2, 2},
                      {2, 0},
                      {1, 0},
                      {1, 1},
                      {1, shown ? 1u : 0u},
                      {1, 0},
                      {shown ? 0u : 1u, 0},
                      {2, 0},
                      {8, 1},
                      {12, 0},
                      {1, 1},
                      {1, 0},
                      {1, 1},
                      {1, 1}},
                     q);
}

// A hidden intra-only frame of this size refreshing these slots.
inline std::string Vp9IntraOnly(uint32_t q, uint32_t refresh, uint32_t width, uint32_t height) {
    return Vp9Header({{2, 2},
                      {2, 0},
                      {1, 0},
                      {1, 1},
                      {1, 0},
                      {1, 0},
                      {1, 1},
                      {2, 0},
                      {24, VP9_SYNC_CODE},
                      {8, refresh},
                      {16, width - 1},
                      {16, height - 1},
                      {1, 0}},
                     q);
}

// A frame that shows slot 0 again.
const std::string VP9_SHOW_EXISTING = "\x88";

}  // namespace TaluvoTest

#endif
