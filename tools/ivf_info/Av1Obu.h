// The OBUs of an AV1 temporal unit, one after another: each one's header and
// where its body lies. Bounds-checked; a malformed OBU ends the list.
#ifndef TALUVO_IVF_INFO_AV1_OBU_H
#define TALUVO_IVF_INFO_AV1_OBU_H

#include <cstddef>
#include <cstdint>

#include "BitReader.h"

namespace IvfInfo {

// OBU types the tool reads.
constexpr unsigned OBU_SEQUENCE_HEADER = 1;
constexpr unsigned OBU_FRAME_HEADER = 3;
constexpr unsigned OBU_FRAME = 6;

struct Av1Obu {
    unsigned type = 0;
    bool extension = false;  // temporalId and spatialId were coded
    unsigned temporalId = 0;
    unsigned spatialId = 0;
    const unsigned char *body = nullptr;
    size_t size = 0;  // of the body
};

// The OBU at at, which then moves past it; false at the end of the bytes or
// at an OBU that is malformed (forbidden bit set, header or size cut short, a
// size past the end).
inline bool NextAv1Obu(const unsigned char *bytes, size_t size, size_t &at, Av1Obu &obu) {
    if (at >= size) {
        return false;
    }
    BitReader header(bytes + at, size - at);
    const bool forbidden = header.Bit() != 0;
    obu.type = header.Bits(4);
    obu.extension = header.Bit() != 0;
    const bool hasSize = header.Bit() != 0;
    header.Bit();  // obu_reserved_1bit
    obu.temporalId = obu.extension ? header.Bits(3) : 0;
    obu.spatialId = obu.extension ? header.Bits(2) : 0;
    if (forbidden || header.Overrun()) {
        return false;
    }
    at += obu.extension ? 2 : 1;
    uint64_t bodySize = size - at;
    if ((hasSize && !ReadLeb128(bytes, size, at, bodySize)) || bodySize > size - at) {
        return false;
    }
    obu.body = bytes + at;
    obu.size = bodySize;
    at += obu.size;
    return true;
}

}  // namespace IvfInfo

#endif
