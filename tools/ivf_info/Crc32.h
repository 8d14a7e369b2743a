// The CRC-32 of gzip and PNG over a payload read piece by piece, through
// libdeflate (its carry-less multiply or CRC instructions where the CPU has
// them) or, where the build has no libdeflate, zlib.
#ifndef TALUVO_IVF_INFO_CRC32_H
#define TALUVO_IVF_INFO_CRC32_H

#include <cstddef>
#include <cstdint>

#if TALUVO_IVF_INFO_LIBDEFLATE
#include <libdeflate.h>
#else
#include <zlib.h>
#endif

namespace IvfInfo {

// The CRC-32 of what crc covered so far followed by size bytes at bytes;
// 0 before the first piece.
inline uint32_t Crc32(uint32_t crc, const unsigned char *bytes, size_t size) {
#if TALUVO_IVF_INFO_LIBDEFLATE
    return libdeflate_crc32(crc, bytes, size);
#else
    // zlib takes lengths as unsigned int.
    constexpr size_t STEP = size_t{1} << 30;
    for (; size > STEP; bytes += STEP, size -= STEP) {
        crc = static_cast<uint32_t>(crc32(crc, bytes, static_cast<uInt>(STEP)));
    }
    return static_cast<uint32_t>(crc32(crc, bytes, static_cast<uInt>(size)));
#endif
}

}  // namespace IvfInfo

#endif
